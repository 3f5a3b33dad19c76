#pragma once
// Drop-down list of a grid column and the data combo: rows of separated
// fields, a hidden value column and a shown caption column.
#include <QComboBox>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "platform/rt/Variant.h"
#include "platform/ui/Control.h"

namespace ui {

class RecordSource;

// Rows and columns shared by the drop-down and the data combo.
class DropRows {
public:
    QString fieldSeparator = QStringLiteral("\t");
    QStringList columnNames;
    QVector<bool> columnVisible;
    int valueColumn = 0;   // DataFieldList: the column that gives the value
    int displayColumn = 0; // the column shown in the cell or combo
    QVector<QStringList> rows;

    void AddItem(const QString& line);
    void EnsureColumns(int n);
    QString Cell(int row, int col) const;
    QString ValueOf(int row) const { return Cell(row, valueColumn); }
    QString DisplayOf(int row) const { return Cell(row, displayColumn); }
    // First row whose value column equals the text (without case); -1.
    int FindValue(const QString& value) const;
    int FindDisplay(const QString& text) const;
    int ColumnIndex(const QString& nameOrNumber) const;
    // Fills from a record source: one row per record, one column per field.
    void Fill(RecordSource& src);
};

// Column drop-down: attached to grid columns (Column::SetDropDown).
class SSDBDropDown : public QWidget, public Control {
    Q_OBJECT
public:
    SSDBDropDown(QWidget* parent, const QString& name, int index = -1);
    DropRows& List() { return rows_; }
    const DropRows& List() const { return rows_; }
    void SetFieldSeparator(const QString& s) { rows_.fieldSeparator = s; }
    void AddItem(const QString& line) { rows_.AddItem(line); }
    void RemoveAll() { rows_.rows.clear(); }
    int Rows() const { return static_cast<int>(rows_.rows.size()); }
    // The value column ("DataFieldList") and shown column, by name or number.
    void SetDataFieldList(const QString& column);
    void SetDisplayColumn(const QString& column);
    void SetColumnVisible(int col, bool b);
    // True: the cell takes typed text that is not in the list.
    bool AllowFreeText() const { return freeText_; }
    void SetAllowFreeText(bool b) { freeText_ = b; }
    bool IsItemInList(const QString& value) const { return rows_.FindValue(value) >= 0; }
    void SetRecordSource(RecordSource* src);
    // Columns by position: count and width in twips (0: not set); error 9
    // for a column the list does not have.
    int Cols() const { return static_cast<int>(rows_.columnNames.size()); }
    double ColumnWidth(int col) const;
    void SetColumnWidth(int col, double twips);
    // Width of the open list in twips: its shown columns side by side; 0
    // while none of them has a width.
    double ListWidth() const;

private:
    DropRows rows_;
    bool freeText_ = false;
    QVector<double> widths_;
};

enum DataComboStyle : int { ssStyleComboBox_ = 0, ssStyleDropDownList = 2 };

// Data combo: shows the display column, gives the value column; with
// style 0 free text is allowed. Optionally bound to a field of a record
// source (Refresh reads it, WriteBack stores the value).
class SSDBCombo : public QComboBox, public Control {
    Q_OBJECT
public:
    SSDBCombo(QWidget* parent, const QString& name, int index = -1, int style = 0);
    DropRows& List() { return rows_; }
    void SetFieldSeparator(const QString& s) { rows_.fieldSeparator = s; }
    void AddItem(const QString& line);
    void RemoveAll();
    int Rows() const { return static_cast<int>(rows_.rows.size()); }
    void SetDataFieldList(const QString& column);
    void SetDisplayColumn(const QString& column);
    void SetColumnVisible(int col, bool b);

    QString Text() const { return currentText(); }
    void SetText(const QString& t);
    // Value column of the chosen row; the typed text when it is in no row.
    QString Value() const;
    void SetValue(const rt::Variant& v);
    bool IsItemInList() const;
    int Row() const { return currentIndex(); }
    // A row given cell by cell (a cell may hold the field separator).
    void AddRow(const QStringList& cells);
    // Many rows at once: one list update for all of them.
    void AddRows(const QList<QStringList>& rows);
    // Columns by position: count, name, caption (the name until set), width
    // in twips (0: not set), and a cell of a row.
    int Cols() const { return static_cast<int>(rows_.columnNames.size()); }
    void RemoveColumns();
    void AddColumn(const QString& name);
    QString ColumnCaption(int col) const;
    void SetColumnCaption(int col, const QString& caption);
    double ColumnWidth(int col) const;
    void SetColumnWidth(int col, double twips);
    QString CellText(int row, int col) const { return rows_.Cell(row, col); }
    // Makes the row current (-1: none) without a Click.
    void SetRow(int row);

    void SetDataSource(RecordSource* src, const QString& field);
    void Refresh();
    void WriteBack();
signals:
    void Click();

private:
    void rebuild();
    DropRows rows_;
    int style_;
    RecordSource* src_ = nullptr;
    QString field_;
    bool filling_ = false;
    QStringList captions_;
    QVector<double> widths_;
};

} // namespace ui
