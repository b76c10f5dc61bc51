/*
 * Two static tables drive the argument fields. The first holds one row per command, with its
 * argument rows and the words PMsubcode offers. The second holds one row per command and
 * sub-command pair, with fields at fixed offsets below PMsubcode. commandLayout hides every
 * control, then labels the command's rows, stacks them one rowStep apart below PMcode and shows
 * them; subcommandLayout hides the ten fields below PMsubcode and places the pair's fields.
 * commandRows and subcommandRows read the same tables, so pop-up row positions and the tables
 * always agree.
 */
#include "commandlayout.h"

namespace builder {

namespace {

// One argument row: a label, its field and the text the label gets (nullptr: keeps its text).
struct RowSpec {
    Arg label;
    Arg field;
    const char* text;
};

// One command: the word PMcode shows, whether the variable lists are rebuilt, its argument rows
// below PMcode, and the words for PMsubcode (empty when it has none).
struct CommandSpec {
    const char* word;
    bool addVariabelen;
    std::vector<RowSpec> rows; // row 1 first
    QStringList subcodes;
};

// A field shown for a sub-command: offset from PMsubcode's top.
struct FieldSpec {
    Arg label;
    Arg field;
    // Fields with equal offsets get equal tops, as LBgetal1 and LBgetal2 both do at 64 for GET
    // MID.
    int offset;
    const char* text;
};

struct SubcommandSpec {
    const char* command;
    const char* subcommand;
    std::vector<FieldSpec> fields;
};

// Shared rows whose labels keep their text, since their text is nullptr.
const RowSpec variableRow{Arg::LBvar1, Arg::CBvariabele, nullptr};
const RowSpec subcodeRow{Arg::LBsubcode, Arg::PMsubcode, nullptr};

// The label of the column width of SPLITSPACES: the command does not name its one number.
const char* const splitspacesLabel = "Spaties";

const std::vector<CommandSpec>& commandSpecs() {
    // Built once on first use; this order is the row order of PMcode, because commandRows reads
    // it.
    static const std::vector<CommandSpec> specs = {
        {"SET", true, {variableRow, {Arg::LBtext, Arg::TFtext, "Inhoud"}}, {}},
        {"GET",
         false,
         {subcodeRow},
         {"ALL", "MID", "LEFT", "RIGHT", "RIGHTFROM", "LEFTFROM", "LEFTVAR", "RIGHTVAR", "MIDVAR",
          "VAR", "LOCATION", "SPLIT"}},
        {"SKIP", false, {subcodeRow}, {"LEFT", "MID"}},
        {"SEARCH", false, {{Arg::LBtext, Arg::TFtext, "Zoektekst"}}, {}},
        {"NEXT", false, {}, {}},
        {"BACK", false, {}, {}},
        {"SUBSTITUTE",
         true,
         {variableRow, {Arg::LBtext, Arg::TFtext, "Oud"}, {Arg::LBtext2, Arg::TFtext2, "Nieuw"}},
         {}},
        {"ADDROW", false, {}, {}},
        {"LOOP", false, {}, {}},
        {"ENDLOOP", false, {subcodeRow}, {"CONTAINS", "EQUAL"}},
        {"IF",
         false,
         {subcodeRow},
         {"CONTAINS", "EQUAL", "NOTEQUAL", "EMPTY", "NOTEMPTY", "CONTAINSNMBR"}},
        {"ELSEIFNOT", false, {}, {}},
        {"ENDIF", false, {}, {}},
        {"CALC", false, {subcodeRow}, {"ROWSUBAMT", "ROWVATAMT", "ROWTOTAMT", "ROWVATPER"}},
        {"RETURN", true, {variableRow}, {}},
        {"SPLIT", true, {variableRow}, {}},
        {"SPLITSPACES", false, {{Arg::LBgetal1, Arg::TFgetal1, splitspacesLabel}}, {}},
        {"TRIM", true, {variableRow}, {}},
        {"CHECKVAT", false, {}, {}},
        {"RESETIF", false, {}, {}},
    };
    return specs;
}

// Linear scan with an exact, case-sensitive comparison; an unknown word or "" gives nullptr.
const CommandSpec* findCommand(const QString& word) {
    for (const CommandSpec& spec : commandSpecs()) {
        if (word == QLatin1String(spec.word))
            return &spec;
    }
    return nullptr;
}

// The target variable one rowStep below PMsubcode, shared by every GET, IF and ENDLOOP pair.
const FieldSpec varAt32{Arg::LBvar1, Arg::CBvariabele, 32, nullptr};

const std::vector<SubcommandSpec>& subcommandSpecs() {
    // Searched top to bottom; offsets 32, 64 and 96 are one, two and three rowStep below
    // PMsubcode.
    static const std::vector<SubcommandSpec> specs = {
        {"GET", "ALL", {varAt32}},
        {"GET", "LEFT", {varAt32, {Arg::LBgetal1, Arg::TFgetal1, 64, "Tot kolom"}}},
        {"GET", "RIGHT", {varAt32, {Arg::LBgetal1, Arg::TFgetal1, 64, "Aant. kol."}}},
        {"GET",
         "MID",
         {varAt32,
          {Arg::LBgetal1, Arg::TFgetal1, 64, "vanaf"},
          {Arg::LBgetal2, Arg::TFgetal2, 64, "lengte"}}},
        {"GET", "RIGHTFROM", {varAt32, {Arg::LBtext, Arg::TFtext, 64, "Zoektekst"}}},
        {"GET", "LEFTFROM", {varAt32, {Arg::LBtext, Arg::TFtext, 64, "Zoektekst"}}},
        {"GET",
         "LEFTVAR",
         {varAt32,
          {Arg::LBvar2, Arg::CBvariabele2, 64, "Bron var."},
          {Arg::LBgetal1, Arg::TFgetal1, 96, "Tekens"}}},
        {"GET",
         "RIGHTVAR",
         {varAt32,
          {Arg::LBvar2, Arg::CBvariabele2, 64, "Bron var."},
          {Arg::LBgetal1, Arg::TFgetal1, 96, "Tekens"}}},
        {"GET", "VAR", {varAt32, {Arg::LBvar2, Arg::CBvariabele2, 64, "Bron var."}}},
        {"GET",
         "MIDVAR",
         {varAt32,
          {Arg::LBvar2, Arg::CBvariabele2, 64, "Bron var."},
          {Arg::LBgetal1, Arg::TFgetal1, 96, "Vanaf"},
          {Arg::LBgetal2, Arg::TFgetal2, 96, "Lengte"}}},
        {"GET", "LOCATION", {varAt32}},
        {"GET", "SPLIT", {varAt32, {Arg::LBgetal1, Arg::TFgetal1, 64, "Sectienr."}}},
        {"IF", "CONTAINS", {varAt32, {Arg::LBtext, Arg::TFtext, 64, "Bevat"}}},
        {"IF", "EQUAL", {varAt32, {Arg::LBtext, Arg::TFtext, 64, "Gelijk aan"}}},
        {"IF", "NOTEQUAL", {varAt32, {Arg::LBtext, Arg::TFtext, 64, "Niet gelijk aan"}}},
        {"IF", "EMPTY", {varAt32}},
        {"IF", "NOTEMPTY", {varAt32}},
        {"IF", "CONTAINSNMBR", {varAt32}},
        {"ENDLOOP", "CONTAINS", {varAt32, {Arg::LBtext, Arg::TFtext, 64, "Bevat"}}},
        {"ENDLOOP", "EQUAL", {varAt32, {Arg::LBtext, Arg::TFtext, 64, "Gelijk aan"}}},
        {"SKIP", "LEFT", {{Arg::LBgetal1, Arg::TFgetal1, 32, "Tot kol."}}},
        {"SKIP",
         "MID",
         {{Arg::LBgetal1, Arg::TFgetal1, 32, "Vanaf"},
          {Arg::LBgetal2, Arg::TFgetal2, 64, "Lengte"}}},
    };
    return specs;
}

} // namespace

const QStringList& commandRows() {
    // Built once from the command table, so a command's row in PMcode is its index here.
    static const QStringList rows = [] {
        QStringList r;
        for (const CommandSpec& spec : commandSpecs())
            r << QLatin1String(spec.word);
        return r;
    }();
    return rows;
}

QStringList subcommandRows(const QString& command) {
    const CommandSpec* spec = findCommand(command);
    return spec ? spec->subcodes : QStringList();
}

Layout commandLayout(const QString& command, int pmcodeTop) {
    Layout layout;
    // Every control starts hidden, so an unknown command leaves the panel empty and a known one
    // shows only its own rows.
    layout.hide.assign(allArgs.begin(), allArgs.end());
    const CommandSpec* spec = findCommand(command);
    if (!spec)
        return layout;
    layout.addVariabelen = spec->addVariabelen;
    // Example: SUBSTITUTE with PMcode at 100 puts its three rows at 132, 164 and 196, each label
    // at the same top as its field.
    int top = pmcodeTop;
    for (const RowSpec& row : spec->rows) {
        top += rowStep;
        if (row.text)
            layout.labels.push_back({row.label, QString::fromUtf8(row.text)});
        layout.tops.push_back({row.label, top});
        layout.tops.push_back({row.field, top});
    }
    // Commands without sub-commands leave refillSubcodes false, so PMsubcode is not refilled.
    if (!spec->subcodes.isEmpty()) {
        layout.refillSubcodes = true;
        layout.subcodes = spec->subcodes;
    }
    // In each pair the label comes before its field.
    for (const RowSpec& row : spec->rows) {
        layout.show.push_back(row.label);
        layout.show.push_back(row.field);
    }
    return layout;
}

Layout subcommandLayout(const QString& command, const QString& subcommand, int pmsubcodeTop) {
    Layout layout;
    // Only these ten are hidden; CBvariabele, LBvar1, LBsubcode and PMsubcode stay as the command
    // choice left them.
    layout.hide = {Arg::LBgetal1, Arg::LBgetal2, Arg::TFgetal1, Arg::TFgetal2,     Arg::LBtext,
                   Arg::TFtext,   Arg::LBtext2,  Arg::TFtext2,  Arg::CBvariabele2, Arg::LBvar2};
    for (const SubcommandSpec& spec : subcommandSpecs()) {
        if (command != QLatin1String(spec.command) || subcommand != QLatin1String(spec.subcommand))
            continue;
        for (const FieldSpec& f : spec.fields) {
            // Placing CBvariabele asks for the variable lists to be rebuilt, as every GET, IF and
            // ENDLOOP pair does.
            if (f.field == Arg::CBvariabele)
                layout.addVariabelen = true;
            if (f.text)
                layout.labels.push_back({f.label, QString::fromUtf8(f.text)});
            // Example: GET LEFTVAR with PMsubcode at 200 puts the variable at 232, the source
            // variable at 264 and Tekens at 296.
            layout.tops.push_back({f.label, pmsubcodeTop + f.offset});
            layout.tops.push_back({f.field, pmsubcodeTop + f.offset});
            layout.show.push_back(f.label);
            layout.show.push_back(f.field);
        }
        // Only the first matching pair is applied.
        break;
    }
    return layout;
}

} // namespace builder
