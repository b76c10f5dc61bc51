#pragma once

// The work of the split command without its dialogs: reading the chosen PDF, then writing the
// chosen pages into the user's folder. Window-free and meant for a worker thread: the writing can
// be asked to stop between pages, and it collects what went wrong for the window to tell once it
// has ended.

#include "app/pagefiles.h"
#include "pdfsplit/pdfresult.h"

#include <QList>
#include <QString>
#include <stop_token>

class PDFTOOLS;

namespace splitpages {

// Reads pdf into tools. Not ok when it cannot be split at all, also when it has no pages or is
// too large to be held here.
PdfResult read(PDFTOOLS& tools, const QString& pdf);

struct PageFailure {
    qint64 page = 0; // numbered from 1
    pagefiles::PageResult result;
};

struct Outcome {
    qint64 written = 0;
    QList<PageFailure> failed; // in page order
    bool stopped = false;      // ended by the stop token with pages left
};

// Writes the pages with indexes first .. last (from 0) of the PDF that tools has read into folder,
// each as its page file, in that order. A page that cannot be cut or written does not end the
// run. When stop is requested the page under way is finished and no other is begun.
Outcome write(PDFTOOLS& tools, qint64 first, qint64 last, const QString& folder,
              std::stop_token stop);

} // namespace splitpages
