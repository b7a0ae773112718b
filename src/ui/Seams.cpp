#include "Seams.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace corvane::ui {

namespace {

FileChoice chooseWithDialog(QWidget* parent)
{
    // Set up afresh every time: no remembered folder, no preset name.
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(kCaptureFilters);
    dialog.selectNameFilter(kCaptureFilters.front());
    if (dialog.exec() != QDialog::Accepted) return {FileChoice::Outcome::Cancelled, {}};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return {FileChoice::Outcome::Cancelled, {}};
    // A platform dialog hands over URLs, which carry the bytes of any name.
    QList<QByteArray> local;
    for (const QUrl& url : dialog.selectedUrls())
        if (url.isLocalFile()) local << QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (local.size() != files.size()) local.clear();
    return {FileChoice::Outcome::Chosen, files, local};
}

void showMessageBox(QWidget* parent, MessageIcon icon, const QString& title, const QString& text)
{
    const QMessageBox::Icon shown = icon == MessageIcon::Critical      ? QMessageBox::Critical
                                    : icon == MessageIcon::Information ? QMessageBox::Information
                                                                       : QMessageBox::NoIcon;
    // The texts keep their CR LF line breaks; a label wants LF alone.
    QString display = text;
    display.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(shown, title, display, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString chooseSavePathWithDialog(QWidget* parent, const QString& title, const QString& suggested,
                                 const QStringList& filters, QString& filter)
{
    // Replacing a file is confirmed by the dialog itself.
    return QFileDialog::getSaveFileName(parent, title, suggested, filters.join(QStringLiteral(";;")), &filter);
}

bool confirmWithMessageBox(QWidget* parent, const QString& title, const QString& text, const QString& acceptText)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    // Keeping things as they are is what Enter and Esc do: the pass goes on unless asked.
    QPushButton* keep = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == accept;
}

}  // namespace

Seams Seams::platform() { return {chooseWithDialog, showMessageBox, chooseSavePathWithDialog, confirmWithMessageBox}; }

QString chooseCsvPath(const Seams& seams, QWidget* parent, const QString& title, const QString& suggested)
{
    const QStringList filters = {QStringLiteral("CSV file (*.csv)")};
    QString filter = filters.front();
    QString path = seams.chooseSavePath(parent, title, suggested, filters, filter);
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QLatin1String(".csv");
    return path;
}

}  // namespace corvane::ui
