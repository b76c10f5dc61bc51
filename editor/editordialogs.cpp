#include "editor/editordialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

class RealEditorDialogs final : public EditorDialogs {
public:
    QString chooseOpenFile(QWidget* parent, const QString& title, const QString& filter,
                           const QString& startFolder) override {
        return QFileDialog::getOpenFileName(parent, title, startFolder, filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    }
    void message(QWidget* parent, const QString& text) override {
        QMessageBox box(parent);
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.exec();
    }
};

} // namespace

std::unique_ptr<EditorDialogs> makeEditorDialogs() {
    return std::make_unique<RealEditorDialogs>();
}
