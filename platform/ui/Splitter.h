#pragma once
// The splitter control: named panes in rows, one below the other, each row
// divided across; rows with the same number of panes share their column
// widths, so the dividers of a two-column window stay in line. Sizes are in
// twips; the user drags the dividers.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "platform/ui/Control.h"

class QSplitter;

namespace ui {

class SSSplitter;

class SplitterPane {
public:
    const QString& Name() const { return name_; }
    // The widget the pane holds (nullptr until set).
    QWidget* Control() const { return control_; }
    void SetControl(QWidget* w);
    double Width() const;
    double Height() const;
    // A size given before the window is laid out applies once it is.
    void SetWidth(double twips);
    void SetHeight(double twips);

private:
    friend class SSSplitter;
    SSSplitter* owner_ = nullptr;
    QString name_;
    QWidget* holder_ = nullptr;
    QWidget* control_ = nullptr;
    int row_ = 0, col_ = 0;
};

class SSSplitter : public QWidget, public ui::Control {
    Q_OBJECT
public:
    // rows: the pane names of each row, top to bottom.
    SSSplitter(QWidget* parent, const QString& name, const QList<QStringList>& rows, int index = -1);
    ~SSSplitter() override;
    // Error 9 for a name that is no pane (case ignored).
    SplitterPane& Panes(const QString& name);
    int PaneCount() const { return static_cast<int>(panes_.size()); }
    // A row that keeps its height when the window grows or shrinks.
    void SetRowFixed(int row, bool fixed);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class SplitterPane;
    void applyPending();
    QSplitter* outer_;
    QList<QSplitter*> rows_;
    QList<SplitterPane*> panes_;
    QList<int> pendingHeight_; // -1: none
    QList<QList<int>> pendingWidth_;
    bool syncing_ = false;
};

} // namespace ui
