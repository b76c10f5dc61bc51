#pragma once

// Reading a UBL text in the tests: its parts by tag, and the schema check with xmllint.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ublxml {

inline QString schemaFolder() {
    const QByteArray over = qgetenv("BRUNVELT_UBL_XSD_DIR");
    return over.isEmpty() ? QStringLiteral(BRUNVELT_SOURCE_DIR "/../shared/ubl-2.0-xsd")
                          : QString::fromLocal8Bit(over);
}

// Why the schema check cannot run here, "" when it can.
inline QString schemaCheckUnavailable() {
    if (!QFile::exists(schemaFolder() + "/UBL-Invoice-2.0.xsd"))
        return "the UBL 2.0 schema folder " + schemaFolder() +
               " is absent (set BRUNVELT_UBL_XSD_DIR); schema check skipped";
    if (QStandardPaths::findExecutable("xmllint").isEmpty())
        return QStringLiteral("xmllint is not installed (libxml2-utils)");
    return QString();
}

// Runs xmllint on data; answers its diagnostics, "" when it accepts the document.
inline QString xmllint(const QByteArray& data, bool withSchema) {
    QTemporaryDir dir;
    const QString file = dir.filePath("invoice.xml");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return "cannot write " + file;
    f.close();
    QStringList args{"--noout"};
    if (withSchema)
        args << "--schema" << schemaFolder() + "/UBL-Invoice-2.0.xsd";
    args << file;
    QProcess p;
    p.start("xmllint", args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return "xmllint did not finish";
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

// The text between the first start after from and the end tag that follows it.
inline QString section(const QString& text, const QString& start, const QString& end,
                       qsizetype from = 0) {
    const qsizetype a = text.indexOf(start, from);
    if (a < 0)
        return QString();
    const qsizetype b = text.indexOf(end, a);
    return b < 0 ? QString() : text.mid(a, b + end.size() - a);
}

// The document-level tax total (the first TaxTotal after the payment terms and charge).
inline QString documentTaxTotal(const QString& xml) {
    qsizetype from = xml.indexOf("</cac:PaymentTerms>");
    const qsizetype charge = xml.indexOf("</cac:AllowanceCharge>");
    if (charge > from)
        from = charge;
    return section(xml, "<cac:TaxTotal>", "</cac:TaxTotal>", from);
}

inline QString element(const QString& text, const QString& name) {
    QRegularExpression re("<" + QRegularExpression::escape(name) + "(?: [^>]*)?>([^<]*)</" +
                          QRegularExpression::escape(name) + ">");
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<absent>");
}

// Each tax subtotal of a tax total as "category:taxable:tax:percent".
inline QStringList subtotals(const QString& taxTotal) {
    QStringList found;
    for (qsizetype at = taxTotal.indexOf("<cac:TaxSubtotal>"); at >= 0;
         at = taxTotal.indexOf("<cac:TaxSubtotal>", at + 1)) {
        const QString sub = section(taxTotal, "<cac:TaxSubtotal>", "</cac:TaxSubtotal>", at);
        found << QStringList{element(sub, "cbc:ID"), element(sub, "cbc:TaxableAmount"),
                             element(sub, "cbc:TaxAmount"), element(sub, "cbc:Percent")}
                     .join(u':');
    }
    return found;
}

} // namespace ublxml
