#include <QTextStream>

int main(int, char**) {
    QTextStream(stderr) << "usage: brunvelt <input file or folder> -m <mask ID> "
                           "(-o <output file> | -f <output folder>)\n";
    return 2;
}
