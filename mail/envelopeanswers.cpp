#include "envelopeanswers.h"

#include <QStringList>
#include <algorithm>

namespace {

// More than the longest answer a log row takes, with room for blanks that are then dropped.
constexpr qsizetype kMaxKept = 4096;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "550-..." goes on, "550 ..." (or "550" alone) ends an answer.
bool endsAnswer(const QByteArray& line) {
    return line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]) &&
           (line.size() == 3 || line[3] != '-');
}

bool startsWith(const char* line, size_t size, const char* command, size_t length) {
    return size >= length &&
           QByteArray::fromRawData(line, qsizetype(length)).compare(command, Qt::CaseInsensitive) ==
               0;
}

// Server text made one line: whatever would break, hide or reorder part of a log row becomes a
// blank. Format characters count: a bidirectional override makes the rest of the row read
// backwards, a zero-width one hides where a word ends.
QString oneLine(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return out.simplified();
}

} // namespace

bool EnvelopeAnswers::install(const curlapi::Api& curl, CURL* h) {
    // The trace goes nowhere but here: without its function, libcurl would write it, login and
    // all, to stderr. So the function is set first, and the trace only once that has worked.
    return curl.easy_setopt(h, CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(trace)) ==
               CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_DEBUGDATA, this) == CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_VERBOSE, 1L) == CURLE_OK;
}

int EnvelopeAnswers::trace(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* answers = static_cast<EnvelopeAnswers*>(self);
    if (type == CURLINFO_HEADER_OUT)
        answers->onCommand(data, size);
    else if (type == CURLINFO_HEADER_IN)
        answers->onAnswerLine(data, size);
    return 0;
}

void EnvelopeAnswers::onCommand(const char* line, size_t size) {
    static constexpr char kSender[] = "MAIL FROM:";
    static constexpr char kRecipient[] = "RCPT TO:";
    if (startsWith(line, size, kSender, sizeof kSender - 1)) {
        m_collecting = &m_senderAnswer;
    } else if (startsWith(line, size, kRecipient, sizeof kRecipient - 1)) {
        ++m_recipients;
        m_collecting = &m_recipientAnswer;
    } else {
        // What the server says from now on answers another command.
        m_collecting = nullptr;
        return;
    }
    m_collecting->clear();
}

void EnvelopeAnswers::onAnswerLine(const char* line, size_t size) {
    if (!m_collecting)
        return;
    QByteArray text(line, qsizetype(std::min<size_t>(size, kMaxKept)));
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    QByteArray& answer = *m_collecting;
    if (answer.size() < kMaxKept)
        answer += text.left(kMaxKept - answer.size()) + '\n';
    if (endsAnswer(text))
        m_collecting = nullptr;
}

QString EnvelopeAnswers::shown(const QByteArray& kept) {
    // Each line of a long answer repeats the code: it is given once, before the texts.
    QString code;
    QStringList texts;
    for (const QByteArray& line : kept.split('\n')) {
        if (line.isEmpty())
            continue;
        const bool coded = line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) &&
                           isDigit(line[2]) &&
                           (line.size() == 3 || line[3] == ' ' || line[3] == '-');
        if (coded && code.isEmpty())
            code = QString::fromLatin1(line.left(3));
        texts << QString::fromUtf8(coded ? line.mid(4) : line);
    }
    QString answer = oneLine(code + u' ' + texts.join(u' '));
    if (answer.size() > kMaxAnswer) {
        qsizetype cut = kMaxAnswer - 1;
        if (answer[cut - 1].isHighSurrogate())
            --cut;
        answer = answer.left(cut) + u'…';
    }
    return answer;
}
