#pragma once

// Program-wide state. Every window, worker and thread reads these by name. Flags and counters
// that a worker thread publishes are atomics: a worker stores its "done" flag last with release
// order, and the main thread loads it first with acquire order before it reads the results.

#include "FACTREGclass.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

// A named file-type description for open and save dialogs.
struct FileType {
    QString Name;
    QStringList Extensions; // without dots, e.g. "pdf"
    QString MacType;

    bool isNull() const { return Name.isEmpty() && Extensions.isEmpty(); }
    // "Name (*.a *.b)", the filter form Qt's file dialogs take.
    QString dialogFilter() const {
        QStringList patterns;
        for (const QString& e : Extensions)
            patterns << "*." + e;
        return Name + " (" + patterns.join(' ') + ")";
    }
};

namespace Declaraties {

inline bool bAllowDOCX = false;
inline bool bEmail = false;
inline bool bMultiple = false;
inline bool bOK = false;
inline bool bPDFaan = false;
inline std::atomic<bool> bTRklaar{false};
inline std::atomic<bool> bUpdate{false};
inline std::atomic<bool> bUpdateklaar{false};
inline QString DBfolderALG;
inline FileType FACTfiletype;
inline QList<FACTREGclass> Factuurregel{FACTREGclass{}};
inline qint64 FactuurRegtel = 0;
inline QString fappDATA;
inline QString fNaarmap;
inline QString fTemp;
inline QString fTRDIR;
inline std::atomic<qint64> iCOUNTfouten{0};
inline std::atomic<qint64> iTRcount{0};
inline qint64 iTRtotal = 0;
inline QString MAILgebruiker;
inline QString MAILinkoop;
inline qint64 MAILmode = 1;
inline qint64 MAILpoort = 0;
inline qint64 MAILsleep = 0;
inline QString MAILsmtp;
inline QString MAILverkoop;
inline QString MAILww;
inline FileType MASKfiletype;
inline FileType PDFfiletype;
inline QString sALGkey;
inline QString sCurMASK;
inline QStringList sGetCom;
inline QString sHuidig;
inline QStringList sLANDISOCODE;
inline QStringList sLANDISONAME;
inline QString sMailfrom;
inline QString sMAILto;
inline QString sProgvers;
inline QString sTaal;
inline QStringList sTeksten = QStringList(201);
inline QString sTEMP;
inline QString sUpdate;
inline QString sWHERE;

} // namespace Declaraties
