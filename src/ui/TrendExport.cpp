/*
 * Turns the trend plot into PNG, SVG or PDF bytes and asks for the options each format takes.
 * renderPlot temporarily shows all strips, puts the "UTC" label on the last one, hides the cursor
 * layer and draws a title block above the plot, then restores the strips shown, the labels and the
 * cursor and replots. askPictureOptions fills PlotExportOptions before a render; filterEnding and
 * plotFormatOf turn a file dialog's filter into a format.
 */
#include "TrendExport.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QImage>
#include <QLocale>
#include <QPdfWriter>
#include <QSpinBox>
#include <QSvgGenerator>
#include <algorithm>

#include "TrendPlot.h"

namespace corvane::ui {

namespace {

// The same margin on all four sides of the PDF page, in millimetres.
constexpr double kPageMarginMm = 10;

// The title block's text, and the height it takes at a width.
QString titleText(const TitleBlock& t)
{
    // Empty parts are left out, so the block has no blank lines and is empty when all three are.
    QStringList lines;
    if (!t.captures.isEmpty()) lines.append(t.captures);
    if (!t.span.isEmpty()) lines.append(t.span);
    if (!t.channels.isEmpty()) lines.append(t.channels);
    return lines.join(QLatin1Char('\n'));
}

int titleHeight(const QFont& font, const QString& text, int width)
{
    if (text.isEmpty()) return 0;
    const QFontMetrics fm(font);
    // Width less 16 matches the 8-unit side insets that draw uses; the tall 10000 bound lets only
    // the width wrap; the extra 12 is 6 above the text and 6 below it.
    return fm.boundingRect(QRect(0, 0, width - 16, 10000), Qt::TextWordWrap, text).height() + 12;
}

// Draws the title block and the plot at (0, 0) in logical units; the painter's transform
// scales them onto the device.
void draw(QCPPainter& painter, TrendPlot& plot, const QString& title, QSize size, int titleRoom)
{
    // Covers title and plot, as SVG and PDF otherwise have no background.
    painter.fillRect(QRect(QPoint(0, 0), QSize(size.width(), size.height() + titleRoom)), Qt::white);
    if (titleRoom > 0) {
        painter.setPen(Qt::black);
        painter.setFont(plot.font());
        painter.drawText(QRect(8, 6, size.width() - 16, titleRoom - 6), Qt::TextWordWrap | Qt::AlignLeft, title);
    }
    // Everything after this is drawn below the title block.
    painter.translate(0, titleRoom);
    plot.toPainter(&painter, size.width(), size.height());
}

}  // namespace

QByteArray renderPlot(TrendPlot& plot, const TitleBlock& title, PlotFormat format, const PlotExportOptions& options,
                      const QString& documentTitle)
{
    QSize size = options.size.isEmpty() ? plot.size() : options.size;
    // An empty options.size takes the on-screen size, and anything under 200 by 150 is replaced by
    // 1200 by 700.
    if (size.width() < 200 || size.height() < 150) size = QSize(1200, 700);
    // Every strip, at least as high as on screen: a picture does not scroll.
    const int first = plot.firstShown(), shown = plot.shownCount();
    if (plot.stripCount() > shown) {
        // Height grows in proportion: 700 high showing 2 of 5 strips gives 1750. std::max keeps a
        // zero shown count from dividing by zero.
        size.setHeight(size.height() * plot.stripCount() / std::max(shown, 1));
        plot.showStrips(0, plot.stripCount());
    }
    for (int i = 0; i < plot.stripCount(); ++i)
        plot.strip(i)
            ->axis(QCPAxis::atBottom)
            ->setLabel(i == plot.stripCount() - 1 ? QStringLiteral("UTC") : QString());
    const QString text = titleText(title);
    // Measured at the final width, since narrower text wraps into more lines.
    const int titleRoom = titleHeight(plot.font(), text, size.width());
    const QSize whole(size.width(), size.height() + titleRoom);

    // The cursor belongs to the screen, not to the picture.
    const bool cursor = plot.cursorLayer()->visible();
    plot.cursorLayer()->setVisible(false);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool drawn = false;
    if (format == PlotFormat::Png) {
        // The same range as the Scale spin box; the picture is whole times scale, so 1200 by 760
        // at 2 becomes 2400 by 1520 pixels.
        const double scale = std::clamp(options.scale, 0.25, 8.0);
        QImage image((QSizeF(whole) * scale).toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QCPPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        draw(painter, plot, text, size, titleRoom);
        painter.end();
        // drawn stays false if PNG encoding fails.
        drawn = image.save(&buffer, "PNG");
    } else {
        auto paint = [&](QPaintDevice* device, double scale, QPointF at) {
            QCPPainter painter;
            // A device that cannot be opened gives false, and renderPlot then returns empty bytes.
            if (!painter.begin(device)) return false;
            painter.setMode(QCPPainter::pmVectorized);
            // Vector mode without caching keeps the plot as paths rather than cached pixmaps.
            painter.setMode(QCPPainter::pmNoCaching);
            painter.translate(at);
            painter.scale(scale, scale);
            draw(painter, plot, text, size, titleRoom);
            return painter.end();
        };
        if (format == PlotFormat::Svg) {
            QSvgGenerator svg;
            svg.setOutputDevice(&buffer);
            svg.setSize(whole);
            svg.setViewBox(QRect(QPoint(0, 0), whole));
            // Its width and height in millimetres, as the screen shows it.
            svg.setResolution(std::max(plot.logicalDpiX(), 1));
            svg.setTitle(documentTitle);
            drawn = paint(&svg, 1, {});
        } else {
            // With no page chosen, the locale decides: Letter under the US imperial system, A4
            // otherwise.
            const QPageSize::PageSizeId id = options.page.value_or(
                QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
            QPdfWriter pdf(&buffer);
            pdf.setCreator(documentTitle);
            pdf.setTitle(documentTitle);
            pdf.setResolution(72);  // a point to a unit
            pdf.setPageLayout(QPageLayout(QPageSize(id), QPageLayout::Landscape,
                                          QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm),
                                          QPageLayout::Millimeter));
            // With 72 units per inch, the paint rectangle in points is also in device units.
            const QRectF page = pdf.pageLayout().paintRectPoints();
            // Fits the whole picture inside the printable area while keeping its proportions:
            // about 785 by 538 points on A4 landscape and 1200 by 760 units give about 0.65. The
            // picture is centred across and set at the top.
            const double scale = std::min(page.width() / whole.width(), page.height() / whole.height());
            drawn = paint(&pdf, scale, QPointF((page.width() - whole.width() * scale) / 2, 0));
        }
    }
    buffer.close();
    plot.cursorLayer()->setVisible(cursor);
    // Restores the earlier range even when it was not widened.
    plot.showStrips(first, shown);
    for (int i = 0; i < plot.stripCount(); ++i)
        plot.strip(i)->axis(QCPAxis::atBottom)->setLabel(i == first + shown - 1 ? QStringLiteral("UTC") : QString());
    plot.replot();
    // Empty bytes are the failure result.
    return drawn ? bytes : QByteArray();
}

bool askPictureOptions(QWidget* parent, PlotFormat format, PlotExportOptions& options)
{
    // SVG takes no options, so there is nothing to ask.
    if (format == PlotFormat::Svg) return true;
    QDialog dialog(parent);
    dialog.setWindowTitle(format == PlotFormat::Png ? QStringLiteral("PNG picture") : QStringLiteral("PDF page"));
    auto* form = new QFormLayout(&dialog);
    QSpinBox* width = nullptr;
    QSpinBox* height = nullptr;
    QDoubleSpinBox* scale = nullptr;
    QComboBox* page = nullptr;
    if (format == PlotFormat::Png) {
        width = new QSpinBox;
        height = new QSpinBox;
        for (QSpinBox* box : {width, height}) {
            box->setRange(200, 8000);
            box->setSuffix(QStringLiteral(" px"));
        }
        width->setValue(options.size.width());
        height->setValue(options.size.height());
        scale = new QDoubleSpinBox;
        scale->setRange(0.25, 8);
        scale->setSingleStep(0.5);
        scale->setDecimals(2);
        scale->setValue(options.scale);
        form->addRow(QStringLiteral("&Width"), width);
        form->addRow(QStringLiteral("&Height"), height);
        form->addRow(QStringLiteral("&Scale"), scale);
    } else {
        page = new QComboBox;
        page->addItem(QStringLiteral("A4, landscape"), int(QPageSize::A4));
        page->addItem(QStringLiteral("Letter, landscape"), int(QPageSize::Letter));
        // An unset page, or any page but Letter, selects A4.
        page->setCurrentIndex(options.page == QPageSize::Letter ? 1 : 0);
        form->addRow(QStringLiteral("&Page"), page);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Cancel leaves options as they were.
    if (dialog.exec() != QDialog::Accepted) return false;
    if (format == PlotFormat::Png) {
        options.size = QSize(width->value(), height->value());
        options.scale = scale->value();
    } else {
        // The page id is stored as an int in the item's data and cast back here.
        options.page = static_cast<QPageSize::PageSizeId>(page->currentData().toInt());
    }
    return true;
}

QString filterEnding(const QString& filter)
{
    const qsizetype star = filter.lastIndexOf(QLatin1String("*."));
    // "PNG picture (*.png)" gives ".png": the text from the last "*." minus its first character,
    // then the last character dropped, which assumes the filter ends with ")". Only the last
    // pattern of a filter is taken.
    return star < 0 ? QString() : filter.mid(star + 1).chopped(1);
}

std::optional<PlotFormat> plotFormatOf(const QString& ending)
{
    // The comparison is exact and case-sensitive, so ".PNG" gives no format.
    if (ending == QLatin1String(".png")) return PlotFormat::Png;
    if (ending == QLatin1String(".svg")) return PlotFormat::Svg;
    if (ending == QLatin1String(".pdf")) return PlotFormat::Pdf;
    return std::nullopt;
}

}  // namespace corvane::ui
