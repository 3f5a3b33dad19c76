#pragma once
// Mobrelle: links the tables of an ODBC data source into a database file of
// the suite, by configurations of its settings file Mobrelle.ini.
#include <QString>
#include <QStringList>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class QTreeWidget;

namespace dao {
class TableDefs;
class QueryDefs;
} // namespace dao

namespace mobrelle {

// One table row "source;link;key fields"; pieces after the third are ignored.
struct TableRow {
    QString source, link, keys;
    bool hasSeparator = false;
};
TableRow SplitRow(const QString& row);

// The connect template with %DSN, %UID, %PWD and %DATABASE (any case)
// replaced in one pass; a value holding ";", "{" or "}" is braced.
QString BuildConnect(const QString& tmpl, const QString& dsn, const QString& uid, const QString& pwd, const QString& database);

// The key fields as bracketed names, each checked to be a plain name.
QStringList KeyFields(const QString& keys);

class frmMobrelle : public ui::Form {
    Q_OBJECT
public:
    frmMobrelle();

    bool TableDefDelete(dao::TableDefs& tdefs, const QString& Name);
    bool QueryDefDelete(dao::QueryDefs& qdefs, const QString& Name);

    ui::ComboBox* Combo1 = nullptr;
    ui::Frame* Frame1[2] = {};
    ui::Label* Label1[5] = {};
    ui::TextBox* Text1[5] = {};
    ui::CommandButton* Command1[3] = {};
    ui::CommandButton* Command2 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    ui::StatusBar* StatusBar1 = nullptr;

    void Form_Load() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Combo1_Click();
    void Command1_Click(int index);
    void Command2_Click();

    // The links of the last OK that could not be made, with their reasons.
    QStringList NotMade() const { return notMade_; }

private:
    void Progress(const QString& text);
    void RunOk(const QString& section);
    void SetBusy(bool busy);
    QString language_, helpFile_;
    QStringList notMade_;
};

} // namespace mobrelle
