// The floating histogram bar.
#include "app/ui/frame/histogrambar.h"

#include <QDockWidget>
#include <QMainWindow>

namespace {

const char kName[] = "histogramBar";

}  // namespace

QDockWidget* CreateHistogramBar(QMainWindow& window)
{
    auto* bar = new QDockWidget(QStringLiteral("Histogram"), &window);
    bar->setObjectName(QString::fromLatin1(kName));
    bar->setAllowedAreas(Qt::NoDockWidgetArea);
    bar->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
    auto* content = new QWidget(bar);
    content->setMinimumSize(270, 140);
    bar->setWidget(content);
    window.addDockWidget(Qt::TopDockWidgetArea, bar);
    bar->setFloating(true);
    bar->hide();
    const QRect frame = window.geometry();
    bar->move(frame.right() - 300, frame.top() + 80);
    return bar;
}

QDockWidget* HistogramBar(const QMainWindow* window)
{
    return window ? window->findChild<QDockWidget*>(QString::fromLatin1(kName)) : nullptr;
}
