#pragma once
// Controls that layouts may name but that nothing feeds yet: the audio level strip, the host for
// another window and the chart.
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <array>

#include "ui/notify.h"

class CAudioRecordUI : public QLabel {
    Q_OBJECT
public:
    explicit CAudioRecordUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("AudioRecord"); }
    int level(int i) const { return i >= 0 && i < 500 ? m_levels[static_cast<size_t>(i)] : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<int, 500> m_levels{};
};

class CWndUI : public QWidget {
    Q_OBJECT
public:
    explicit CWndUI(QWidget* parent = nullptr) : QWidget(parent) {}
    static QString ClassName() { return QStringLiteral("Wnd"); }
    // Hosts another widget inside this control's rectangle; it follows the control's visibility.
    void attach(QWidget* hosted);
    QWidget* hosted() const { return m_hosted; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_hosted;
};

class CChartViewUI : public QWidget, public IUIAttributes {
    Q_OBJECT
public:
    explicit CChartViewUI(QWidget* parent = nullptr) : QWidget(parent) {}
    static QString ClassName() { return QStringLiteral("ChartView"); }
    enum class View { Pie, Histogram };
    View view() const { return m_view; }
    bool setUiAttribute(const QString& name, const QString& value) override;

private:
    View m_view = View::Pie;
    QString m_shadowImage, m_pillarImage;
    int m_shadowImageHeight = 0, m_pillarImageWidth = 0, m_font = -1;
    bool m_showHtml = false, m_showText = false;
};
