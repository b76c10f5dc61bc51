/*
 * Builds the edits that trim a source catalog for a page file. catalogRefs reads each entry's
 * references once, sorted and without duplicates. catalogEdits uses them to drop any entry that
 * names an object outside the file, and walks the viewer preferences and optional content through
 * the Cutter. formEdits rebuilds /AcroForm around the fields the Cutter keeps. Both functions move
 * the Cutter's edits out of brought into their own result and clear them, leaving follow and
 * missing for the caller.
 */
#include "pdfsplit/pdfcatalog.h"

#include <algorithm>

namespace pdf {

CatalogRefs catalogRefs(const StoredObject& catalog) {
    CatalogRefs refs(catalog.value.entries.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        collectRefs(catalog.value.entries[i].value, refs[i]);
        std::sort(refs[i].begin(), refs[i].end());
        // Sorting and then std::unique leave each reference once, so catalogEdits checks every
        // object only once per entry.
        refs[i].erase(std::unique(refs[i].begin(), refs[i].end()), refs[i].end());
    }
    return refs;
}

std::vector<Edit> catalogEdits(const StoredObject& catalog, const CatalogRefs& refs,
                               const Cutter& cutter,
                               const std::function<bool(qint64 num, int gen)>& inFile,
                               CutResult& brought) {
    std::vector<Edit> edits;
    for (size_t i = 0; i < catalog.value.entries.size(); ++i) {
        const DictEntry& e = catalog.value.entries[i];
        // These three entries are left untouched here; /AcroForm is rebuilt by formEdits.
        if (e.key == "Pages" || e.key == "AcroForm" || e.key == "PageLabels")
            continue;
        if (e.key == "ViewerPreferences" || e.key == "OCProperties") {
            // How the file opens, and which layers of the page are shown.
            cutter.walk(catalog.text, e.value, brought);
            continue;
        }
        // One reference outside the file is enough to remove the whole entry, so the loop stops at
        // the first one to avoid a second edit over the same span.
        for (const auto& [num, gen] : refs[i])
            if (!inFile(num, gen)) {
                edits.push_back(removeEntryEdit(catalog.text, e));
                break;
            }
    }
    edits.insert(edits.end(), brought.edits.begin(), brought.edits.end());
    // Cleared so that the same edits are not returned again when brought is passed on to
    // formEdits.
    brought.edits.clear();
    return edits;
}

std::vector<Edit> formEdits(const Document& doc, const StoredObject& catalog, const DictEntry& form,
                            const std::vector<qsizetype>& fields, const Cutter& cutter,
                            CutResult& brought) {
    const StoredObject* holder = &catalog;
    const Object* dict = &form.value;
    // A form given by reference lives in another object, the holder. If that object is unresolved
    // or a stream, there is no dictionary, no field is kept and the entry is removed.
    if (dict->kind == Object::Kind::Ref) {
        holder = doc.resolve(dict->num, dict->gen);
        dict = holder && !holder->hasStream ? &holder->value : nullptr;
    }
    std::vector<qsizetype> kept;
    if (dict && dict->isDict())
        for (qsizetype f : fields)
            if (cutter.keeps(doc.entry(f).num, doc.entry(f).gen))
                kept.push_back(f);
    // Without a single kept field the whole /AcroForm entry goes.
    if (kept.empty())
        return {removeEntryEdit(catalog.text, form)};

    QByteArray list = "/Fields[";
    for (qsizetype f : kept) {
        const ObjectEntry& field = doc.entry(f);
        // A field the widgets reach only through /Fields is written as well.
        brought.follow.push_back(f);
        // "/Fields[" is 8 bytes, so a longer list already holds an item and needs a separator.
        // Example: fields 12 0 and 15 0 give "/Fields[12 0 R 15 0 R]".
        list += (list.size() > 8 ? " " : "") + QByteArray::number(field.num) + ' ' +
                QByteArray::number(field.gen) + " R";
    }
    list += ']';
    // The form keeps its settings; the calculation order and XFA name fields of other pages.
    std::vector<Edit> edits;
    for (const DictEntry& e : dict->entries) {
        if (e.key == "Fields" || e.key == "CO" || e.key == "XFA")
            edits.push_back(removeEntryEdit(holder->text, e));
        else
            cutter.walk(holder->text, e.value, brought);
    }
    edits.insert(edits.end(), brought.edits.begin(), brought.edits.end());
    brought.edits.clear();
    // The insertion point is two bytes before the dictionary's end, just ahead of its closing
    // ">>", so the new /Fields becomes the last entry.
    edits.push_back({dict->end - 2, dict->end - 2, list});
    if (holder == &catalog)
        return edits;
    // A form of its own object is written into the catalog, as that object is not.
    for (Edit& e : edits) {
        // The edits were made against holder->text, so they are shifted to be relative to the
        // sliced dictionary that applyEdits works on.
        e.begin -= dict->begin;
        e.end -= dict->begin;
    }
    const QByteArrayView text =
        QByteArrayView(holder->text).sliced(dict->begin, dict->end - dict->begin);
    // One edit replaces the reference's span in the catalog with the edited dictionary text.
    // Example: "/AcroForm 7 0 R" becomes "/AcroForm <<…>>".
    return {{form.value.begin, form.value.end, applyEdits(text, std::move(edits))}};
}

} // namespace pdf
