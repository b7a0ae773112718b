/*
 * Builds the fixed Info window: a painted picture, title lines, a framed version line, homepage
 * and mail lines and a disclaimer, each placed at a fixed rectangle given to twipRect. Every label
 * is parented to the window or its frame, which owns and deletes it; the window deletes itself
 * when closed, so each opening builds it anew. Label2_ and Label11_ are kept so the constructor
 * can fill them last, and shownVersion reads the version back from its label.
 */
#include "AboutBox.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include "Artwork.h"
#include "Fonts.h"
#include "Twips.h"
#include "corvane/Version.h"

namespace corvane::ui {

namespace {

const QString kVersionDate = QStringLiteral("26 June 2017");

// Creates a label owned by parent, with its own palette, so the text colour applies to this label
// only; black unless a colour is given.
QLabel* addLabel(QWidget* parent, const QString& text, QRect where, const QFont& font, QColor colour = Qt::black)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(where);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

}  // namespace

QString AboutBox::versionText()
{
    // Built from kVersion and kVersionDate; the same text Label2_ is given in the constructor.
    return QStringLiteral("Version ") + QString::fromLatin1(kVersion) + QStringLiteral("    (") + kVersionDate +
           QStringLiteral(")");
}

AboutBox::AboutBox(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(appIcon());
    // Closing deletes the widget, so no caller may use its pointer after the window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // Together with MSWindowsFixedSizeDialogHint, the box cannot be resized.
    setFixedSize(px(8685), px(4620));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Without autoFillBackground the white Window colour would not be painted behind the children.
    setAutoFillBackground(true);

    const QFont normal = uiFont(8.25);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(twipRect(4080, 0, 4800, 3090));
    // The geometry is set first, so the picture is painted at the label's final size and shown
    // unscaled.
    picture->setPixmap(QPixmap::fromImage(paintAboutPicture(picture->size())));

    auto* title =
        addLabel(this, QStringLiteral("Corvane Telemetry Decoder"), twipRect(120, 120, 5895, 375), uiFont(13.5));
    title->setObjectName(QStringLiteral("Label1"));
    title->setAttribute(Qt::WA_TranslucentBackground);
    addLabel(this, QStringLiteral("Written for the Corvane ground stations"), twipRect(120, 600, 3255, 255), normal);
    addLabel(this, QStringLiteral("(c) 2017 the Corvane project"), twipRect(120, 840, 3255, 255), normal);
    addLabel(this, QStringLiteral("QX0ZZ"), twipRect(120, 1080, 735, 255), uiFont(8.25, true))
        ->setObjectName(QStringLiteral("Label8"));

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twipRect(120, 1440, 3375, 615));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    // The rectangle is relative to the frame, its parent, not to the window.
    Label2_ = addLabel(frame, QString(), twipRect(120, 240, 3135, 255), normal);
    Label2_->setObjectName(QStringLiteral("Label2"));
    Label2_->setAlignment(Qt::AlignCenter);

    addLabel(this, QStringLiteral("Homepage:"), twipRect(120, 2280, 855, 255), normal)
        ->setObjectName(QStringLiteral("Label6"));
    QFont link = normal;
    link.setUnderline(true);
    const QColor blue(rgbFromBgr(0xFF0000));
    addLabel(this, QStringLiteral("www.qx0zz.example"), twipRect(1080, 2280, 1815, 255), link, blue);
    addLabel(this, QStringLiteral("e-mail:"), twipRect(120, 2520, 615, 255), normal)
        ->setObjectName(QStringLiteral("Label7"));
    addLabel(this, QStringLiteral("mail@qx0zz.example"), twipRect(1080, 2520, 1815, 255), link, blue);

    Label11_ =
        addLabel(this, QString(), twipRect(120, 3240, 8295, 1215), arialFont(8.25), QColor(rgbFromBgr(0x808080)));
    Label11_->setObjectName(QStringLiteral("Label11"));
    // Word wrap keeps the long disclaimer inside its rectangle, read from the top left.
    Label11_->setWordWrap(true);
    Label11_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Filled on load, as every newly opened box is a new load.
    Label2_->setText(versionText());
    Label11_->setText(QStringLiteral(
        "THIS SOFTWARE IS PROVIDED \"AS IS\" AND WITHOUT ANY WARRANTY, EXPRESS OR IMPLIED, INCLUDING THE "
        "WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE. THE DECODED VALUES ARE FOR "
        "INFORMATION ONLY; IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY DAMAGE ARISING FROM THE USE OF "
        "THIS SOFTWARE OR OF THE DATA IT SHOWS."));
}

// Reads the label itself, so it returns what the window shows, not the constant.
QString AboutBox::shownVersion() const { return Label2_->text(); }

}  // namespace corvane::ui
