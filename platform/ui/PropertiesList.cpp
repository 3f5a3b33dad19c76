/*
 * Shows a two-column tree of property rows, with an editor widget for each value row and a pane
 * describing the current row. PropertiesList owns each PropertyItem through a unique_ptr and
 * indexes it by its normalized key. Each item points back at the list, its tree item and its
 * editor. showValue pushes an item's value into its editor, and editor signals or Commit write the
 * editor's state back into the item. Only user-driven editor signals emit ValueChanged, so values
 * set by the program raise none.
 */
#include "platform/ui/PropertiesList.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/FormScript.h"

namespace ui {

namespace {

// An editor is either a bare line edit or a box holding a line edit beside its row button; both
// cases yield the line edit.
QLineEdit* lineOf(QWidget* editor) {
    if (!editor) return nullptr;
    if (auto* l = qobject_cast<QLineEdit*>(editor)) return l;
    return editor->findChild<QLineEdit*>();
}

} // namespace

// ---- PropertyItem -------------------------------------------------------------

rt::Variant PropertyItem::Value() const { return value_; }

void PropertyItem::SetValue(const rt::Variant& v) {
    // Matching goes by text form: after SetChoices({"Move"}, {"0"}), setting 0 chooses entry 0 and
    // stores that entry's own value, while setting 7 leaves no entry chosen and stores 7 as given.
    if (kind_ == plChoice) {
        chosen_ = -1;
        if (!v.IsNull() && !v.IsEmpty()) {
            const QString t = rt::CStr(v);
            for (size_t i = 0; i < choices_.size(); ++i)
                if (rt::CStr(choices_[i].value) == t) {
                    chosen_ = static_cast<int>(i);
                    break;
                }
        }
        value_ = chosen_ >= 0 ? choices_[static_cast<size_t>(chosen_)].value : v;
        if (list_) list_->showValue(*this);
        return;
    }
    switch (kind_) {
    // Empty and Null become false for yes/no rows and 0 for number rows; number rows parse the
    // value's text form, and other rows keep text, with Null as an empty string.
    case plYesNo: value_ = rt::Variant(v.IsEmpty() || v.IsNull() ? false : rt::CBool(v)); break;
    case plNumber: value_ = rt::Variant(v.IsEmpty() || v.IsNull() ? 0.0 : rt::Val(rt::CStr(v))); break;
    default: value_ = rt::Variant(v.IsNull() ? QString() : rt::CStr(v)); break;
    }
    if (list_) list_->showValue(*this);
}

void PropertyItem::SetButton(bool b) {
    if (button_ == b) return;
    button_ = b;
    // A row button turns a bare line edit into a box with a tool button, so the editor is rebuilt;
    // group rows have no editor.
    if (list_ && !group_) list_->makeEditor(*this);
}

void PropertyItem::SetKeyMark(bool b) {
    keyMark_ = b;
    if (item_) {
        QFont f = item_->font(0);
        // Group rows stay bold even when the mark is cleared.
        f.setBold(b || group_);
        item_->setFont(0, f);
    }
}

void PropertyItem::SetEditable(bool b) {
    editable_ = b;
    // An editor is enabled only while its row is both editable and enabled; SetEnabled applies the
    // same rule.
    if (editor_) editor_->setEnabled(b && enabled_);
}

QStringList PropertyItem::Choices() const {
    QStringList r;
    for (const Choice& c : choices_) r << c.display;
    return r;
}

void PropertyItem::SetChoices(const QStringList& texts, const QStringList& values) {
    ClearChoices();
    // Each added entry rebuilds the editor. Values past the end of the values list use the text
    // itself, so texts {A, B} with values {1} give A=1 and B=B; no entry is chosen afterwards and
    // the current value is kept.
    for (int i = 0; i < texts.size(); ++i) AddChoice(texts[i], rt::Variant(i < values.size() ? values[i] : texts[i]));
}

void PropertyItem::SetChoices(const QStringList& c) {
    choices_.clear();
    for (const QString& t : c) choices_.push_back({t, rt::Variant(t)});
    chosen_ = -1;
    if (list_ && !group_) list_->makeEditor(*this);
}

void PropertyItem::ClearChoices() {
    choices_.clear();
    chosen_ = -1;
    if (list_ && !group_) list_->makeEditor(*this);
}

void PropertyItem::AddChoice(const QString& display, const rt::Variant& value) {
    choices_.push_back({display, value});
    if (list_ && !group_) list_->makeEditor(*this);
}

bool PropertyItem::ChooseText(const QString& display) {
    // With duplicate display texts the first match wins.
    for (size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].display == display) {
            chosen_ = static_cast<int>(i);
            value_ = choices_[i].value;
            if (list_) list_->showValue(*this);
            return true;
        }
    return false;
}

void PropertyItem::SetHighlight(bool on, uint32_t back, uint32_t fore) {
    highlight_ = on;
    back_ = back;
    fore_ = fore;
    applyLook();
}

void PropertyItem::SetEnabled(bool b) {
    enabled_ = b;
    if (editor_) editor_->setEnabled(editable_ && enabled_);
    applyLook();
}

void PropertyItem::applyLook() {
    if (!item_) return;
    // Decodes 0x00BBGGRR: the default text colour 0x800000 gives red 0, green 0, blue 0x80.
    auto colour = [](uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
    if (highlight_) {
        item_->setBackground(0, colour(back_));
        item_->setForeground(0, colour(fore_));
    } else {
        // Clearing the roles returns the row to the tree's own colours, alternating backgrounds
        // included.
        item_->setData(0, Qt::BackgroundRole, QVariant());
        item_->setData(0, Qt::ForegroundRole, QVariant());
    }
    // Applied last, so a disabled row shows grey text even when highlighted.
    if (!enabled_) item_->setForeground(0, QColor(Qt::gray));
}

// ---- PropertiesList -------------------------------------------------------------

PropertiesList::PropertiesList(QWidget* parent, const QString& name, int index)
    : QWidget(parent), Control(this, ControlKind::Other, name, index) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    tree_->setRootIsDecorated(true);
    tree_->setAlternatingRowColors(true);
    tree_->setUniformRowHeights(true);
    tree_->header()->setStretchLastSection(true);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    tree_->setColumnWidth(0, 230);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    description_ = new QLabel(this);
    description_->setWordWrap(true);
    description_->setMinimumHeight(48);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description_->setFrameShape(QFrame::StyledPanel);
    description_->setContentsMargins(6, 4, 6, 4);
    // The tree takes all spare height and the description label sits below it.
    lay->addWidget(tree_, 1);
    lay->addWidget(description_);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { currentChanged(); });
}

PropertiesList::~PropertiesList() = default;

void PropertiesList::Clear() {
    tree_->clear();
    items_.clear();
    byKey_.clear();
    // With no last group, the next value rows go to the top level.
    lastGroup_ = nullptr;
    description_->clear();
}

void PropertiesList::SetColumnHeading(const QString& column, const QString& text) {
    // Any column name other than "value", in any letter case, addresses the name column.
    const int i = column.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    tree_->headerItem()->setText(i, text);
}

QString PropertiesList::ColumnHeading(const QString& column) const {
    return tree_->headerItem()->text(column.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0 ? 1 : 0);
}

void PropertiesList::SetYesNoTexts(const QString& yes, const QString& no) {
    // Only yes/no rows show these texts, so only they are refreshed below.
    yes_ = yes;
    no_ = no;
    for (auto& p : items_)
        if (p->kind_ == plYesNo) showValue(*p);
}

void PropertiesList::SetRedraw(bool on) {
    redraw_ = on;
    // Turning redraw back on expands every group and scrolls to the first row.
    tree_->setUpdatesEnabled(on);
    if (on) {
        tree_->expandAll();
        tree_->scrollToTop();
    }
}

PropertyItem& PropertiesList::Add(const QString& key, const QString& caption, int kind, const rt::Variant& value,
                                  const QString& description, int16_t, const QString&, bool group) {
    // Uniqueness is checked on the rt::TextKey form. The key as given is stored and kept in the
    // tree item's UserRole, so Current can look the row up again.
    const QString k = rt::TextKey(key);
    if (byKey_.contains(k)) rt::Raise(rt::errKeyExists, QStringLiteral("Key is already associated with an element"));
    auto p = std::make_unique<PropertyItem>();
    p->list_ = this;
    p->key_ = key;
    p->caption_ = caption;
    p->description_ = description;
    p->kind_ = kind;
    p->group_ = group || kind == plGroup;
    // Group rows go to the top level; a value row goes under the latest group, or to the top level
    // before any group exists.
    if (p->group_ || !lastGroup_) {
        p->item_ = new QTreeWidgetItem(tree_);
    } else {
        p->item_ = new QTreeWidgetItem(lastGroup_);
    }
    p->item_->setText(0, caption);
    p->item_->setToolTip(0, description);
    p->item_->setData(0, Qt::UserRole, key);
    PropertyItem& ref = *p;
    // Items live on the heap, so the references held by byKey_ and the editor lambdas stay valid
    // as items_ grows.
    items_.push_back(std::move(p));
    byKey_.insert(k, &ref);
    if (ref.group_) {
        QFont f = ref.item_->font(0);
        f.setBold(true);
        ref.item_->setFont(0, f);
        // A group caption spans both columns, since group rows get no editor.
        ref.item_->setFirstColumnSpanned(true);
        lastGroup_ = ref.item_;
        ref.item_->setExpanded(true);
    } else {
        // SetValue runs before the editor exists, so its showValue does nothing; makeEditor then
        // shows the normalized value.
        ref.SetValue(value);
        makeEditor(ref);
        if (lastGroup_) lastGroup_->setExpanded(true);
    }
    return ref;
}

PropertyItem& PropertiesList::Item(int index) const {
    if (index < 0 || index >= Count()) rt::Raise(rt::errSubscript, QStringLiteral("Subscript out of range"));
    return *items_[static_cast<size_t>(index)];
}

PropertyItem* PropertiesList::Find(const QString& key) const { return byKey_.value(rt::TextKey(key), nullptr); }

PropertyItem* PropertiesList::Current() const {
    QTreeWidgetItem* it = tree_->currentItem();
    // Maps the tree's current item back to its row through the key in its UserRole.
    return it ? Find(it->data(0, Qt::UserRole).toString()) : nullptr;
}

void PropertiesList::SetCurrent(const QString& key) {
    if (PropertyItem* p = Find(key)) tree_->setCurrentItem(p->item_);
}

void PropertiesList::Commit() {
    for (auto& p : items_) {
        if (p->group_ || !p->editor_) continue;
        if (p->kind_ == plYesNo) {
            if (auto* c = qobject_cast<QCheckBox*>(p->editor_)) p->value_ = rt::Variant(c->isChecked());
        } else if (p->kind_ == plChoice) {
            if (auto* c = qobject_cast<QComboBox*>(p->editor_)) {
                const int i = c->currentIndex();
                // An index past the entries is the extra item showing a value no entry has; the
                // row then keeps its value.
                if (i >= 0 && i < p->ChoiceCount()) {
                    p->chosen_ = i;
                    p->value_ = p->choices_[static_cast<size_t>(i)].value;
                }
            }
        } else if (QLineEdit* l = lineOf(p->editor_)) {
            p->value_ = p->kind_ == plNumber ? rt::Variant(rt::Val(l->text())) : rt::Variant(l->text());
        }
    }
}

void PropertiesList::ClickButton(PropertyItem& p) {
    tree_->setCurrentItem(p.item_);
    // File and folder rows pick through the prompter, and an empty result leaves the value alone.
    // SetValue emits nothing, so ValueChanged is emitted here.
    if (p.kind_ == plFile) {
        rt::FileDialogRequest r;
        r.title = p.caption_;
        r.filter = p.filter_;
        r.fileName = rt::CStr(p.value_);
        const QString f = rt::CurrentPrompter().OpenFile(r);
        if (!f.isEmpty()) {
            p.SetValue(f);
            emit ValueChanged(&p);
        }
    } else if (p.kind_ == plFolder) {
        const QString f = rt::CurrentPrompter().BrowseFolder(p.caption_, rt::CStr(p.value_));
        if (!f.isEmpty()) {
            p.SetValue(f);
            emit ValueChanged(&p);
        }
    } else {
        // Other rows commit every editor first, so a RowButtonClick handler reads the values the
        // user sees.
        Commit();
        emit RowButtonClick(&p);
    }
}

void PropertiesList::makeEditor(PropertyItem& p) {
    if (p.editor_) {
        p.editor_->hide(); // Qt deletes the replaced widget later
        tree_->removeItemWidget(p.item_, 1);
        p.editor_ = nullptr;
    }
    QWidget* ed = nullptr;
    if (p.kind_ == plYesNo) {
        auto* c = new QCheckBox(tree_);
        // The lambdas capture the row by reference and write its value directly.
        connect(c, &QCheckBox::toggled, this, [this, &p, c](bool on) {
            p.value_ = rt::Variant(on);
            c->setText(on ? yes_ : no_);
            emit ValueChanged(&p);
        });
        ed = c;
    } else if (p.kind_ == plChoice) {
        auto* c = new QComboBox(tree_);
        for (const auto& e : p.choices_) c->addItem(e.display);
        // activated fires for user choices. An index past the entries is the appended item showing
        // a foreign value, so its text becomes the value.
        connect(c, &QComboBox::activated, this, [this, &p, c](int i) {
            if (i >= 0 && i < p.ChoiceCount()) {
                p.chosen_ = i;
                p.value_ = p.choices_[static_cast<size_t>(i)].value;
            } else {
                p.value_ = rt::Variant(c->currentText());
            }
            emit ValueChanged(&p);
        });
        ed = c;
    } else {
        auto* line = new QLineEdit;
        line->setFrame(false);
        // textEdited fires for typing but not for setText, so showValue raises no ValueChanged.
        connect(line, &QLineEdit::textEdited, this, [this, &p](const QString& t) {
            p.value_ = p.kind_ == plNumber ? rt::Variant(rt::Val(t)) : rt::Variant(t);
            emit ValueChanged(&p);
        });
        connect(line, &QLineEdit::editingFinished, this, [&p, line] {
            // When editing ends, a number row's text is rewritten as rt::Str gives the parsed
            // number, trimmed.
            if (p.kind_ == plNumber) line->setText(rt::Str(rt::Val(line->text())).trimmed());
        });
        // File and folder rows get the button whether or not HasButton is set.
        const bool button = p.button_ || p.kind_ == plFile || p.kind_ == plFolder;
        if (button) {
            auto* box = new QWidget(tree_);
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(2);
            line->setParent(box);
            auto* b = new QToolButton(box);
            b->setText(QStringLiteral("..."));
            b->setObjectName(QStringLiteral("rowButton"));
            h->addWidget(line, 1);
            h->addWidget(b);
            connect(b, &QToolButton::clicked, this, [this, &p] { ClickButton(p); });
            ed = box;
        } else {
            line->setParent(tree_);
            ed = line;
        }
    }
    ed->setEnabled(p.editable_ && p.enabled_);
    ed->setAutoFillBackground(true);
    p.editor_ = ed;
    tree_->setItemWidget(p.item_, 1, ed);
    showValue(p);
    p.applyLook();
}

void PropertiesList::showValue(PropertyItem& p) {
    if (!p.editor_) return;
    if (p.kind_ == plYesNo) {
        if (auto* c = qobject_cast<QCheckBox*>(p.editor_)) {
            // Blocking signals keeps setChecked from firing toggled, which would emit
            // ValueChanged.
            QSignalBlocker b(c);
            c->setChecked(p.value_.ToBool());
            c->setText(p.value_.ToBool() ? yes_ : no_);
        }
    } else if (p.kind_ == plChoice) {
        if (auto* c = qobject_cast<QComboBox*>(p.editor_)) {
            QSignalBlocker b(c);
            const QString t = p.value_.IsNull() ? QString() : rt::CStr(p.value_);
            int i = p.chosen_;
            // With no entry chosen, items left from an earlier foreign value are removed before
            // the current one is added. Entries A and B with value "C" give items A, B, C at index
            // 2; an empty value selects index -1 and shows nothing.
            if (i < 0) {
                // a value no entry has is shown as it is, after the entries
                while (c->count() > p.ChoiceCount()) c->removeItem(c->count() - 1);
            }
            if (i < 0 && !t.isEmpty()) {
                c->addItem(t);
                i = c->count() - 1;
            }
            c->setCurrentIndex(i);
        }
    } else if (QLineEdit* l = lineOf(p.editor_)) {
        l->setText(p.kind_ == plNumber ? rt::Str(p.value_.ToDouble()).trimmed() : rt::CStr(p.value_));
    }
}

void PropertiesList::currentChanged() {
    PropertyItem* p = Current();
    // Caption and description are escaped as HTML, and the description's line breaks become <br>.
    description_->setText(p ? QStringLiteral("<b>%1</b><br>%2")
                                  .arg(p->caption_.toHtmlEscaped(),
                                       p->description_.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")))
                            : QString());
}

namespace {
// A row without a value (Null) prints empty.
QString printedValue(const PropertyItem& p) {
    if (p.Value().IsNull() || p.Value().IsEmpty()) return {};
    // Yes/no rows print 1 or 0.
    return p.Kind() == plYesNo ? QString::number(p.Value().ToBool() ? 1 : 0) : rt::CStr(p.Value());
}
} // namespace

QStringList PropertiesList::UiScript(const QString& verb, const QString& item, const QStringList& args) {
    // With no row named, only print is handled: it commits the editors and joins key=value for
    // each value row with '|', as in Size=12|Name=abc.
    if (item.isEmpty()) {
        if (verb == QLatin1String("print")) {
            QStringList rows;
            Commit();
            for (auto& p : items_)
                if (!p->group_) rows << p->key_ + QLatin1Char('=') + printedValue(*p);
            return ScriptOk(rows.join(QLatin1Char('|')));
        }
        return {};
    }
    PropertyItem* p = Find(item);
    if (!p) return ScriptError(QStringLiteral("has no row %1").arg(item));
    // Every row verb first makes the row current and scrolls to it.
    tree_->setCurrentItem(p->item_);
    tree_->scrollToItem(p->item_);
    const QString text = args.value(0);
    // select and print work on any row, groups and disabled rows included; the checks below apply
    // only to the editing verbs.
    if (verb == QLatin1String("select")) return ScriptOk();
    if (verb == QLatin1String("print")) {
        Commit();
        return ScriptOk(printedValue(*p));
    }
    if (p->group_) return ScriptError(QStringLiteral("row %1 is a group").arg(item));
    if (!p->editable_ || !p->enabled_) return ScriptError(QStringLiteral("row %1 cannot be edited").arg(item));
    if (verb == QLatin1String("click")) {
        if (!(p->button_ || p->kind_ == plFile || p->kind_ == plFolder))
            return ScriptError(QStringLiteral("row %1 has no button").arg(item));
        ClickButton(*p);
        return ScriptOk();
    }
    if (verb == QLatin1String("check")) {
        auto* c = qobject_cast<QCheckBox*>(p->editor_);
        if (!c) return ScriptError(QStringLiteral("row %1 is no yes/no row").arg(item));
        // Only the text 1 asks for a checked box; click goes through toggled as a user's click
        // would, so the value updates and ValueChanged is emitted.
        const bool want = text.trimmed() == QLatin1String("1");
        if (c->isChecked() != want) c->click();
        return ScriptOk();
    }
    if (verb == QLatin1String("choose")) {
        auto* c = qobject_cast<QComboBox*>(p->editor_);
        if (!c) return ScriptError(QStringLiteral("row %1 is no choice row").arg(item));
        // Searches display texts, including an appended foreign value.
        const int i = c->findText(text);
        if (i < 0) return ScriptError(QStringLiteral("row %1 has no choice %2").arg(item, text));
        c->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, so it is emitted here to take the same path as
        // a user's choice.
        emit c->activated(i);
        return ScriptOk();
    }
    if (verb == QLatin1String("type")) {
        QLineEdit* l = lineOf(p->editor_);
        if (!l) return ScriptError(QStringLiteral("row %1 takes no text").arg(item));
        ScriptType(l, text);
        return ScriptOk();
    }
    return {};
}

} // namespace ui
