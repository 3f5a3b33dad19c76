/*
 * Relinks tables of a database file to tables of an ODBC source, in a dialog driven by the default
 * ini file. The [List] section names configurations, and each configuration's section holds
 * numbered rows of "source;link;keys" plus DSN, UID, DATABASE and MDB values. Form_Load sets the
 * texts and fills Combo1. Combo1_Click loads the chosen section into the list and text boxes. The
 * Command1 button of index 1 calls RunOk, which first checks every row and the source, then
 * deletes the old links, appends new ones with an optional unique index, and only then writes the
 * values back. Index 0 picks the file, index 2 closes the form and Command2 opens help.
 */
#include "utilities/mobrelle/Mobrelle.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/dao/Links.h"
#include "platform/help/Help.h"
#include "platform/odbc/Odbc.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"

namespace mobrelle {

namespace {

// Title used for both raised errors and error boxes.
const QString kTitle = QStringLiteral("Mobrelle");

// Every read and write below goes to the default ini file.
QString Ini() { return mdlIniFile::GetDefaultIniFile(); }
QString Read(const QString& section, const QString& key) {
    return mdlIniFile::ReadIni(Ini(), section, key, mdlIniFile::kSmallToolForm);
}
void Write(const QString& section, const QString& key, const QString& value) {
    mdlIniFile::WriteIniUnquoted(Ini(), section, key, value);
}
QString Text(int n) { return mdlIniFile::ReadIniText(n); }

// Raises error number 5 with the text. Every validation failure goes through here, so RunOk stops
// at the first one and its caller shows the box.
[[noreturn]] void Fail(const QString& why) { rt::Raise(5, why, kTitle); }

// Wraps a name for SQL and doubles any ']' inside it, e.g. a]b becomes [a]]b].
QString Bracket(const QString& name) { return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']'; }

} // namespace

// Splits at ';' and trims each part; missing parts are empty and parts after the third are
// ignored. "Orders;lnkOrders;Id" gives source Orders, link lnkOrders, keys Id, while "Orders"
// alone has hasSeparator false.
TableRow SplitRow(const QString& row) {
    const QStringList p = row.split(u';');
    TableRow r;
    r.hasSeparator = p.size() > 1;
    r.source = p.value(0).trimmed();
    r.link = p.value(1).trimmed();
    r.keys = p.value(2).trimmed();
    return r;
}

// Replaces each %DSN, %UID, %PWD or %DATABASE, in any case, with the value quoted by
// dao::QuoteConnectValue. Text between and after the matches is copied unchanged, and a template
// without placeholders is returned as is.
QString BuildConnect(const QString& tmpl, const QString& dsn, const QString& uid, const QString& pwd, const QString& database) {
    static const QRegularExpression re(QStringLiteral("%(DSN|UID|PWD|DATABASE)"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype at = 0;
    for (auto it = re.globalMatch(tmpl); it.hasNext();) {
        auto m = it.next();
        out += tmpl.mid(at, m.capturedStart() - at);
        // Upper-cased because the match ignores case; any key other than DSN, UID or PWD can only
        // be DATABASE.
        const QString key = m.captured(1).toUpper();
        const QString& v = key == QLatin1StringView("DSN")   ? dsn
                           : key == QLatin1StringView("UID") ? uid
                           : key == QLatin1StringView("PWD") ? pwd
                                                             : database;
        out += dao::QuoteConnectValue(v);
        at = m.capturedEnd();
    }
    return out + tmpl.mid(at);
}

// Splits at commas, trims each part and drops one outer bracket pair, so " [Id], Nr" gives Id and
// Nr. An empty input gives an empty list. Only zero-length parts are skipped, so ", ," or "[]"
// trims to an empty name and raises, as does a stray bracket such as a]b.
QStringList KeyFields(const QString& keys) {
    QStringList out;
    for (QString k : keys.split(u',', Qt::SkipEmptyParts)) {
        k = k.trimmed();
        if (k.startsWith(u'[') && k.endsWith(u']')) k = k.mid(1, k.size() - 2);
        if (k.isEmpty() || k.contains(u'[') || k.contains(u']')) Fail(QStringLiteral("Invalid key field list: %1").arg(keys));
        out << k;
    }
    return out;
}

// Text1 0 to 3 in the source frame hold DSN, UID, password and database; Text1[4] and its browse
// button Command1[0] sit in the target frame.
frmMobrelle::frmMobrelle() : ui::Form(QStringLiteral("frmMobrelle")) {
    SetSizable(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 4);
    outer->setSpacing(8);
    Combo1 = new ui::ComboBox(this, QStringLiteral("Combo1"), 0, ui::vbComboDropdownList);
    outer->addWidget(Combo1);

    auto* frames = new QHBoxLayout;
    frames->setSpacing(10);
    Frame1[0] = new ui::Frame(this, QStringLiteral("Frame1"), 0);
    auto* src = new QGridLayout(Frame1[0]);
    src->setHorizontalSpacing(8);
    src->setVerticalSpacing(6);
    for (int i = 0; i < 4; ++i) {
        Label1[i] = new ui::Label(Frame1[0], QStringLiteral("Label1"), i);
        Text1[i] = new ui::TextBox(Frame1[0], QStringLiteral("Text1"), i);
        src->addWidget(Label1[i], i, 0);
        src->addWidget(Text1[i], i, 1);
    }
    // The password box masks its input; Combo1_Click always empties it and RunOk never writes it
    // back.
    if (auto* e = qobject_cast<QLineEdit*>(Text1[2]->Editor())) e->setEchoMode(QLineEdit::Password);
    src->setColumnStretch(1, 1);
    frames->addWidget(Frame1[0], 1);

    Frame1[1] = new ui::Frame(this, QStringLiteral("Frame1"), 1);
    auto* dst = new QGridLayout(Frame1[1]);
    dst->setHorizontalSpacing(8);
    Label1[4] = new ui::Label(Frame1[1], QStringLiteral("Label1"), 4);
    Text1[4] = new ui::TextBox(Frame1[1], QStringLiteral("Text1"), 4);
    Command1[0] = new ui::CommandButton(Frame1[1], QStringLiteral("Command1"), 0);
    Command1[0]->setFixedWidth(32);
    dst->addWidget(Label1[4], 0, 0);
    dst->addWidget(Text1[4], 0, 1);
    dst->addWidget(Command1[0], 0, 2);
    dst->setColumnStretch(1, 1);
    dst->setRowStretch(1, 1);
    frames->addWidget(Frame1[1], 1);
    outer->addLayout(frames);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(3);
    ListView1->setRootIsDecorated(false);
    ListView1->setAlternatingRowColors(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(ListView1, 1);

    auto* buttons = new QHBoxLayout;
    Command2 = new ui::CommandButton(this, QStringLiteral("Command2"));
    buttons->addWidget(Command2);
    buttons->addStretch(1);
    Command1[1] = new ui::CommandButton(this, QStringLiteral("Command1"), 1);
    Command1[2] = new ui::CommandButton(this, QStringLiteral("Command1"), 2);
    for (auto* b : {Command2, Command1[1], Command1[2]}) b->setMinimumWidth(90);
    buttons->addWidget(Command1[1]);
    buttons->addWidget(Command1[2]);
    outer->addLayout(buttons);
    StatusBar1 = new ui::StatusBar(this, QStringLiteral("StatusBar1"));
    StatusBar1->AddPanel();
    outer->addWidget(StatusBar1);

    connect(Combo1, &ui::ComboBox::Click, this, [this] { Combo1_Click(); });
    // Both the Click signal and activated call Combo1_Click; a second call only refills the same
    // data, since the list is cleared first.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo1_Click(); });
    // The three Command1 buttons share one handler, told apart by index.
    for (int i = 0; i < 3; ++i) connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    resize(640, 460);
}

// Any rt::Error from Delete is turned into false; RunOk ignores the result.
bool frmMobrelle::TableDefDelete(dao::TableDefs& tdefs, const QString& Name) {
    try {
        tdefs.Delete(Name);
        return true;
    } catch (const rt::Error&) { return false; }
}

bool frmMobrelle::QueryDefDelete(dao::QueryDefs& qdefs, const QString& Name) {
    try {
        qdefs.Delete(Name);
        return true;
    } catch (const rt::Error&) { return false; }
}

// COUNTRY falls back to "044" when empty. The help path is kept only if the file exists, so an
// empty helpFile_ makes Command2 skip the help call.
void frmMobrelle::Form_Load() {
    try {
        language_ = Read(QStringLiteral("CONFIG"), QStringLiteral("COUNTRY"));
        if (language_.isEmpty()) language_ = QStringLiteral("044");
        mdlIniFile::SetTextLanguage(language_);
        const QString help = mdlProperties::GetAddInPath() + QStringLiteral("/MarbrinSqlExpress.chm");
        helpFile_ = QFileInfo::exists(help) ? help : QString();
        SetCaption(Text(1));
        ListView1->setHeaderLabels({Text(2), Text(3), Text(14)});
        // the list is laid out only when shown: a third of the window's inner width
        const int third = (width() - 24) / 3;
        ListView1->header()->resizeSection(0, third);
        ListView1->header()->resizeSection(1, third);
        ListView1->header()->setStretchLastSection(true);
        Frame1[0]->SetCaption(Text(4));
        Frame1[1]->SetCaption(Text(5));
        for (int i = 0; i < 5; ++i) Label1[i]->SetCaption(Text(6 + i));
        for (int i = 0; i < 3; ++i) Command1[i]->SetCaption(Text(11 + i));
        Command2->SetCaption(Text(15));
        Combo1->Clear();
        // Reads [List] keys 0, 1, 2 and so on until the first empty one, so a gap in the numbering
        // hides every later entry.
        for (int i = 0;; ++i) {
            const QString name = Read(QStringLiteral("List"), QString::number(i));
            if (name.isEmpty()) break;
            Combo1->AddItem(name);
        }
        if (Combo1->ListCount() > 0) {
            const int n = Read(QStringLiteral("Config"), QStringLiteral("ListIndex")).toInt();
            // A stored index outside the list falls back to 0: with three entries, 5 or -1 selects
            // the first, and a missing key reads as 0.
            Combo1->SetListIndex(n >= 0 && n < Combo1->ListCount() ? n : 0);
            Combo1_Click();
        }
    } catch (const rt::Error& e) { rt::ShowErrorBox(e.Number(), e.Description(), kTitle); }
}

void frmMobrelle::Form_QueryUnload(int&, int) { help::CloseAll(); }

// Does nothing without a selection; rows come from keys 0, 1, … of the chosen section up to the
// first empty one.
void frmMobrelle::Combo1_Click() {
    if (Combo1->ListIndex() < 0) return;
    SetMousePointer(ui::vbHourglass);
    const QString section = Combo1->Text();
    ListView1->clear();
    for (int i = 0;; ++i) {
        const QString row = Read(section, QString::number(i));
        if (row.isEmpty()) break;
        const TableRow r = SplitRow(row);
        new QTreeWidgetItem(ListView1, {r.source, r.link, r.keys});
    }
    Text1[0]->SetText(Read(section, QStringLiteral("DSN")));
    Text1[1]->SetText(Read(section, QStringLiteral("UID")));
    Text1[2]->SetText(QString());
    Text1[3]->SetText(Read(section, QStringLiteral("DATABASE")));
    Text1[4]->SetText(Read(section, QStringLiteral("MDB")));
    SetMousePointer(ui::vbDefault);
}

void frmMobrelle::Command1_Click(int index) {
    // Every button except the one that closes the form needs a selected configuration; without
    // one, all three do nothing.
    if (Combo1->ListCount() == 0 || Combo1->ListIndex() < 0) return;
    const QString section = Combo1->Text();
    if (index == 0) {
        rt::FileDialogRequest r;
        r.filter = Text(30);
        r.fileName = mdlProperties::ExpandPathMacros(Text1[4]->Text());
        // An empty result means the dialog was cancelled, and the box keeps its text.
        const QString chosen = rt::CurrentPrompter().OpenFile(r);
        if (!chosen.isEmpty()) Text1[4]->SetText(chosen);
    } else if (index == 1) {
        // The busy state is undone on both paths, because the catch swallows the error; Progress
        // with an empty string clears the status panel.
        SetBusy(true);
        try {
            RunOk(section);
        } catch (const rt::Error& e) { rt::ShowErrorBox(e.Number(), e.Description(), kTitle); }
        SetBusy(false);
        Progress(QString());
    } else {
        Unload();
    }
}

void frmMobrelle::Command2_Click() {
    // ShowBox is called whether or not the help call ran.
    proc::OpenFailure failure;
    if (!helpFile_.isEmpty()) help::HtmlHelp(helpFile_, help::HH_DISPLAY_TOPIC, {}, &failure);
    failure.ShowBox();
}

void frmMobrelle::Progress(const QString& text) {
    StatusBar1->SetPanelText(1, text);
    // processEvents lets the status text appear while RunOk is still working.
    QApplication::processEvents();
}

void frmMobrelle::SetBusy(bool busy) {
    SetMousePointer(busy ? ui::vbHourglass : ui::vbDefault);
    Combo1->setEnabled(!busy);
    // Command2 stays enabled while busy, so help can still be opened.
    for (auto* b : Command1) b->setEnabled(!busy);
}

// Runs in three stages: check every row and the source, then delete the old links, then append the
// new ones. The ini is written only if every link was made.
void frmMobrelle::RunOk(const QString& section) {
    notMade_.clear();
    const QString dsn = Text1[0]->Text(), uid = Text1[1]->Text(), pwd = Text1[2]->Text(), database = Text1[3]->Text();
    const QString target = mdlProperties::ExpandPathMacros(Text1[4]->Text());
    const QString connect = BuildConnect(Read(QStringLiteral("CONFIG"), QStringLiteral("ODBC")), dsn, uid, pwd, database);

    // Every row is checked and the source reached before anything changes.
    QList<TableRow> rows;
    QStringList links;
    // The list's item count bounds the loop, but each row is read again from the ini rather than
    // taken from the list.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QString raw = Read(section, QString::number(i));
        TableRow r = SplitRow(raw);
        // A row without ';', or with an empty source or link, stops the run: "Orders" or ";lnk"
        // both fail.
        if (!r.hasSeparator || r.link.isEmpty() || r.source.isEmpty())
            Fail(QStringLiteral("Row %1 \"%2\" needs a source table and a link name separated by \";\".").arg(i).arg(raw));
        for (const QString& l : links)
            if (rt::TextEqual(l, r.link)) Fail(QStringLiteral("The link name %1 appears twice.").arg(r.link));
        // Called only so a bad key list raises here; the result is used later.
        KeyFields(r.keys);
        links << r.link;
        rows << r;
    }
    // The target file is opened only after every row passed the checks above.
    auto db = dao::DBEngine().OpenDatabase(target);
    dao::TableDefs tdefs = db->GetTableDefs();
    dao::QueryDefs qdefs = db->GetQueryDefs();
    {
        odbc::Connection cn;
        QString text = connect;
        // The prefix "ODBC;" is dropped only for this direct connection; the links get the full
        // string.
        if (text.startsWith(QLatin1StringView("ODBC;"), Qt::CaseInsensitive)) text = text.mid(5);
        cn.Open(text);
        const QStringList sourceTables = cn.Tables();
        for (const TableRow& r : rows) {
            // A name already held by a table or query of the file itself stops the run, so only
            // existing links are ever replaced.
            if (!dao::IsLink(*db, r.link) && (tdefs.Exists(r.link) || qdefs.Exists(r.link)))
                Fail(QStringLiteral("%1 is a table or query of the database itself; only a link of that name is replaced.")
                         .arg(r.link));
            bool found = false;
            for (const QString& t : sourceTables) found = found || rt::TextEqual(t, r.source);
            if (!found) Fail(QStringLiteral("The data source has no table %1.").arg(r.source));
            const QList<odbc::Field> cols = cn.Columns(r.source);
            // Each key field must be a column of the source table, compared with rt::TextEqual.
            for (const QString& k : KeyFields(r.keys)) {
                bool has = false;
                for (const odbc::Field& c : cols) has = has || rt::TextEqual(c.Name, k);
                if (!has) Fail(QStringLiteral("The table %1 has no field %2.").arg(r.source, k));
            }
        }
    }
    // The file's own relations stay: links carry no foreign keys of the file,
    // so no relation can involve one of them.
    for (const TableRow& r : rows) {
        // All old links named by rows are deleted before any new one is added, and a failed
        // deletion does not stop the loop.
        Progress(mdlIniFile::ReadIniText(20, {r.link}));
        if (dao::IsLink(*db, r.link)) TableDefDelete(tdefs, r.link);
    }
    for (const TableRow& r : rows) {
        Progress(mdlIniFile::ReadIniText(21, {r.link}));
        // An error on one row is collected in notMade_ and the next row is still tried.
        try {
            dao::AppendLink(*db, {r.link, connect, r.source, dao::dbAttachSavePWD, {}});
            const QStringList keys = KeyFields(r.keys);
            // With keys "Id,Nr" on link Orders this runs CREATE UNIQUE INDEX PrimaryKey ON
            // [Orders] ([Id],[Nr])WITH DISALLOW NULL;
            if (!keys.isEmpty()) {
                QStringList cols;
                for (const QString& k : keys) cols << Bracket(k);
                db->Execute(QStringLiteral("CREATE UNIQUE INDEX PrimaryKey ON %1 (%2)WITH DISALLOW NULL;")
                                .arg(Bracket(r.link), cols.join(u',')));
            }
        } catch (const rt::Error& e) { notMade_ << r.link + QStringLiteral(": ") + e.Description(); }
    }
    // The file is closed before any failure is raised, so it is closed either way.
    db->Close();
    // Lists each missing link as "link: description", one per line, and leaves the ini unchanged.
    if (!notMade_.isEmpty()) Fail(QStringLiteral("These links were not made:\r\n") + notMade_.join(QStringLiteral("\r\n")));
    Write(QStringLiteral("Config"), QStringLiteral("ListIndex"), QString::number(Combo1->ListIndex()));
    Write(section, QStringLiteral("DSN"), dsn);
    Write(section, QStringLiteral("UID"), uid);
    Write(section, QStringLiteral("DATABASE"), database);
    // The target is stored with its macros already expanded, so the box's original macro text is
    // not kept.
    Write(section, QStringLiteral("MDB"), target);
}

} // namespace mobrelle
