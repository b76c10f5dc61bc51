#include "serveranswers.h"

#include <QStringList>
#include <algorithm>
#include <unicode/uchar.h>

namespace {

// More than the longest answer a log row takes, with room for blanks that are then dropped.
constexpr qsizetype kMaxKept = 4096;

// The server's challenge in a login: its text is the login's, never the row's.
constexpr int kChallenge = 334;
// The server asks for the message's data.
constexpr int kSendData = 354;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The code a line of an answer begins with; -1 for a line without one.
int codeOf(const char* line, size_t size) {
    if (size < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]))
        return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// "550-..." goes on, "550 ..." (or "550" alone) ends an answer.
bool endsAnswer(const char* line, size_t size) {
    return codeOf(line, size) >= 0 && (size == 3 || line[3] != '-');
}

bool startsWith(const char* line, size_t size, const char* command, size_t length) {
    return size >= length &&
           QByteArray::fromRawData(line, qsizetype(length)).compare(command, Qt::CaseInsensitive) ==
               0;
}

// A command given alone or with arguments ("AUTH PLAIN ...", "DATA"), not one that merely begins
// with the same letters.
bool isCommand(const char* line, size_t size, const char* command, size_t length) {
    return startsWith(line, size, command, length) &&
           (size == length || line[length] == ' ' || line[length] == '\r' || line[length] == '\n');
}

// Whether a character would break, hide or reorder part of a log row. Format characters count: a
// bidirectional override makes the rest of the row read backwards, a zero-width one hides where a
// word ends. So does every character Unicode says to show nothing of where it is not understood
// (its default ignorables): the fillers, which are letters (U+3164 HANGUL FILLER), the variation
// selectors, which are marks (U+FE0F), and the tags (outside the first plane), the whole block of
// them, assigned or not. And so do the noncharacters (U+FFFE, U+FDD0), which are for a program's
// own use and never text.
bool spoilsRow(char32_t c) {
    if (u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
        u_hasBinaryProperty(UChar32(c), UCHAR_NONCHARACTER_CODE_POINT))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate: // half a character: a lone surrogate
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Server text made one line, taken by whole characters (a character outside the first plane is
// two UTF-16 units, neither of which says what it is): what would spoil the row becomes a blank.
QString oneLine(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units =
            i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const char32_t c =
            units == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (spoilsRow(c))
            out += u' ';
        else
            out += text.sliced(i, units);
        i += units;
    }
    return out.simplified();
}

} // namespace

bool ServerAnswers::install(const curlapi::Api& curl, CURL* h) {
    // The trace goes nowhere but here: without its function, libcurl would write it, login and
    // all, to stderr. So the function is set first, and the trace only once that has worked.
    return curl.easy_setopt(h, CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(trace)) ==
               CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_DEBUGDATA, this) == CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_VERBOSE, 1L) == CURLE_OK;
}

int ServerAnswers::trace(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* answers = static_cast<ServerAnswers*>(self);
    if (type == CURLINFO_HEADER_OUT)
        answers->onCommand(data, size);
    else if (type == CURLINFO_HEADER_IN)
        answers->onAnswerLine(data, size);
    return 0;
}

void ServerAnswers::onCommand(const char* line, size_t size) {
    // Until the server has ended the login, what the program sends is its part of the login: the
    // credentials, which are not even looked at.
    if (m_awaited == Awaited::Login)
        return;
    static constexpr char kSender[] = "MAIL FROM:";
    static constexpr char kRecipient[] = "RCPT TO:";
    static constexpr char kLogin[] = "AUTH";
    static constexpr char kData[] = "DATA";
    static constexpr char kFarewell[] = "QUIT";
    if (startsWith(line, size, kSender, sizeof kSender - 1)) {
        m_envelopeBegun = true;
        m_senderAnswer.clear();
        m_awaited = Awaited::Sender;
    } else if (startsWith(line, size, kRecipient, sizeof kRecipient - 1)) {
        ++m_recipients;
        m_recipientAnswer.clear();
        m_awaited = Awaited::Recipient;
    } else if (isCommand(line, size, kLogin, sizeof kLogin - 1)) {
        m_loginAnswer.clear();
        m_awaited = Awaited::Login;
    } else if (isCommand(line, size, kData, sizeof kData - 1)) {
        m_dataAnswer.clear();
        m_awaited = Awaited::Data;
    } else {
        if (isCommand(line, size, kFarewell, sizeof kFarewell - 1))
            m_farewellSaid = true;
        // What the server says from now on answers a command no row names.
        m_awaited = Awaited::Other;
    }
}

void ServerAnswers::onAnswerLine(const char* line, size_t size) {
    const int code = codeOf(line, size);
    const bool ends = endsAnswer(line, size);
    switch (m_awaited) {
    case Awaited::Other:
        return;
    case Awaited::Login:
        // A challenge, or a line that cannot be told from part of one, is the login's own.
        if (code < 0 || code == kChallenge)
            return;
        keep(m_loginAnswer, line, size);
        break;
    case Awaited::Data:
        // The answer to DATA itself: whether the message's data was asked for, and the server's
        // words where it was not.
        if (ends && code == kSendData) {
            m_dataAnswer.clear();
            m_dataCode = 0;
            m_dataAsked = true;
            m_awaited = Awaited::Message;
            return;
        }
        if (m_dataAnswer.isEmpty())
            m_dataCode = code < 0 ? 0 : code;
        keep(m_dataAnswer, line, size);
        break;
    case Awaited::Message:
        if (m_messageAnswer.isEmpty())
            m_messageCode = code < 0 ? 0 : code;
        keep(m_messageAnswer, line, size);
        break;
    case Awaited::Sender:
        keep(m_senderAnswer, line, size);
        break;
    case Awaited::Recipient:
        keep(m_recipientAnswer, line, size);
        break;
    }
    if (ends)
        m_awaited = Awaited::Other;
}

void ServerAnswers::keep(QByteArray& answer, const char* line, size_t size) {
    QByteArray text(line, qsizetype(std::min<size_t>(size, kMaxKept)));
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (answer.size() < kMaxKept)
        answer += text.left(kMaxKept - answer.size()) + '\n';
}

QString ServerAnswers::shown(const QByteArray& kept) {
    // Each line of a long answer repeats the code: it is given once, before the texts.
    QString code;
    QStringList texts;
    for (const QByteArray& line : kept.split('\n')) {
        if (line.isEmpty())
            continue;
        const bool coded = codeOf(line.constData(), size_t(line.size())) >= 0 &&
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
