#pragma once

// One share of a long data table, so that CTest can run the shares of one test function side by
// side as entries of their own. With BRUNVELT_TEST_SHARD="k/n" in the environment a table keeps
// rows k, k + n, k + 2n, ... (counting from 0); without it every row is kept, so the executable
// run by hand still runs everything.

#include <QByteArray>
#include <QList>
#include <QTest>
#include <QtGlobal>

namespace testshard {

class Rows {
public:
    Rows() {
        const QList<QByteArray> parts = qgetenv("BRUNVELT_TEST_SHARD").split('/');
        bool indexOk = false;
        bool countOk = false;
        const int index = parts.size() == 2 ? parts[0].toInt(&indexOk) : 0;
        const int count = parts.size() == 2 ? parts[1].toInt(&countOk) : 0;
        if (indexOk && countOk && count > 0 && index >= 0 && index < count) {
            m_index = index;
            m_count = count;
        }
    }
    // Whether the next row of the table is this share's.
    bool take() { return m_row++ % m_count == m_index; }

private:
    int m_index = 0;
    int m_count = 1;
    int m_row = 0;
};

} // namespace testshard

// At the top of a test function whose table is taken in shares: a share may hold none of its rows,
// and Qt Test still calls the function once, without data.
#define TESTSHARD_SKIP_WITHOUT_ROWS()                                                              \
    do {                                                                                           \
        if (!QTest::currentDataTag())                                                              \
            QSKIP("no row of this table in this share");                                           \
    } while (false)
