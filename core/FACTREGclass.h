#pragma once

#include <QString>

// One invoice line, as the interpreter's ADDROW makes it and the UBL writer reads it.
struct FACTREGclass {
    qint64 Regelnr = 0;
    QString Artikelnr;
    QString NaamArtikel;
    QString Omschrijving;
    double Itemprijs = 0;
    double BedragEXCL = 0;
    double BTWbedrag = 0;
    double Hoeveelheid = 0;
    double ItemHoeveelheid = 0;
    double BTWpercentage = 0;
    QString BTWhooglaag; // "H" high rate, "L" low rate, "N" no rate
};
