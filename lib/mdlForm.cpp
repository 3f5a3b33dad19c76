/*
 * Localizes a form and its controls from resource texts, and loads and saves the window placement
 * in an INI layout file. TranslateForm walks a copy of the control list and builds a key prefix
 * from the form name, control name and index. It then applies captions, grid column captions or
 * property-tree texts according to its options. Placement uses the window's name as the section:
 * saving writes WindowState first and stops for a window that is not normal, and loading reads
 * WindowState before any coordinate. The name helpers give the enclosing form's name and a
 * control's indexed name, used to build other resource keys.
 */
#include "lib/mdlForm.h"

#include <cmath>

#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/rt/Error.h"
#include "platform/rt/Variant.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"
#include "platform/ui/Grid.h"
#include "platform/ui/PropertyTree.h"

namespace mdlForm {

namespace {
// Kinds that take a caption in the default and launcher forms.
bool captioned(ui::ControlKind k) {
    using K = ui::ControlKind;
    return k == K::Label || k == K::CommandButton || k == K::Frame || k == K::CheckBox || k == K::OptionButton || k == K::Menu;
}
// The captions the named form sets.
bool namedCaption(ui::ControlKind k) {
    using K = ui::ControlKind;
    return k == K::Label || k == K::CommandButton || k == K::Frame;
}

// An empty path selects the user's INI file.
QString layoutFile(const QString& given) { return given.isEmpty() ? mdlProperties::GetUserIniFile() : given; }

// Turns a failed write into a raised error, so a save stops at the first key that cannot be
// written and keys written before it stay written.
void write(const QString& file, const QString& section, const QString& key, const QString& value) {
    if (!mdlIniFile::WriteIni(file, section, key, value))
        rt::Raise(rt::errPathFileAccess, QStringLiteral("Cannot write the layout file '%1'").arg(file));
}
} // namespace

void TranslateForm(ui::Form& form, const TranslateOptions& o) {
    clsResStrs& res = clsResStrs::Shared();
    const QString f = form.Name();
    // The text, or in the named form a name for an empty one.
    auto orName = [&](const QString& t, const QString& name) { return o.emptyShowsName && t.isEmpty() ? name : t; };
    try {
        // The form caption comes from Msg, the controls' captions from Item; an error here leaves
        // the form caption alone and still translates the controls.
        QString c = orName(res.Msg(f + QStringLiteral(".Caption")), f);
        // Without emptyKeepsCaption (and without emptyShowsName), an empty text clears the
        // caption.
        if (!(o.emptyKeepsCaption && c.isEmpty())) form.SetCaption(c);
    } catch (...) {}
    const auto controls = form.Controls(); // a handler may add controls meanwhile
    for (ui::Control* ctl : controls) {
        try {
            // For control array member "Text1" with index 3 on form "frmA" the prefix is
            // "frmA.Text1(3).", otherwise "frmA.Text1.".
            const QString prefix = ctl->HasIndex()
                                       ? f + QLatin1Char('.') + ctl->Name() + QStringLiteral("(%1).").arg(ctl->Index())
                                       : f + QLatin1Char('.') + ctl->Name() + QLatin1Char('.');
            // The named form captions only labels, buttons and frames; the other forms also
            // caption check boxes, option buttons and menus.
            if (o.emptyShowsName ? namedCaption(ctl->Kind()) : captioned(ctl->Kind())) {
                QString t = orName(res.Item(prefix + QStringLiteral("Caption")), ctl->Name());
                if (!(o.emptyKeepsCaption && t.isEmpty())) ctl->SetCaption(t);
            } else if (o.gridColumns && ctl->Kind() == ui::ControlKind::Grid) {
                auto* grid = dynamic_cast<ui::SSDBGrid*>(ctl);
                // A grid control of another type is skipped; continue moves on to the next
                // control.
                if (!grid) continue;
                ui::GridColumns& cols = grid->Columns();
                for (int i = 0; i < cols.Count(); ++i) {
                    ui::Column& col = cols.Item(i);
                    QString t = res.Item(prefix + QStringLiteral("Columns(") + col.Name() + QStringLiteral(").Caption"));
                    if (o.emptyKeepsCaption && t.isEmpty()) continue;
                    col.SetCaption(t);
                    // An empty text, when allowed to be set, leaves the heading showing the column
                    // name.
                    if (col.Caption().isEmpty()) col.SetCaption(col.Name());
                }
            } else if (auto* list = o.emptyShowsName ? dynamic_cast<ui::PropertyTreeList*>(ctl) : nullptr) {
                for (const QString& key : {QStringLiteral("name"), QStringLiteral("value")})
                    list->SetColumnHeaderText(
                        key, orName(res.Item(prefix + QStringLiteral("ColumnHeaders(") + key + QStringLiteral(").Text")), key));
                ui::PropertyTreeModel& items = list->Model();
                // Property items are counted from 1 through Count.
                for (int i = 1; i <= items.Count(); ++i) {
                    ui::PropertyNode& n = items.Item(i);
                    const QString item = prefix + QStringLiteral("PropertyItems(") + n.Key() + QStringLiteral(").");
                    n.SetCaption(orName(res.Item(item + QStringLiteral("Caption")), n.Key()));
                    n.SetDescription(orName(res.Item(item + QStringLiteral("Description")), n.Key()));
                }
            }
        } catch (...) {
            // a control that cannot take its caption keeps it
        }
    }
}

void LoadFormPosition(ui::Form& form, const QString& iniFile, const PlacementOptions& options) {
    const QString file = layoutFile(iniFile);
    // Without the file nothing changes, not even the window state.
    if (!mdlProperties::GetFso().FileExists(file)) return;
    const QString section = form.Name();
    // A missing key reads as empty, Val gives 0, and the window gets state 0.
    int16_t state = rt::RoundToInt(rt::Val(mdlIniFile::ReadIni(file, section, QStringLiteral("WindowState"))));
    form.SetWindowState(state);
    // Coordinates are applied only when the window ends up in the normal state.
    if (form.WindowState() != ui::vbNormal) return;
    const QString keys[] = {QStringLiteral("Top"), QStringLiteral("Left"), QStringLiteral("Height"), QStringLiteral("Width")};
    for (const QString& key : keys) {
        double v = rt::Val(mdlIniFile::ReadIni(file, section, key));
        const bool place = key == QLatin1String("Top") || key == QLatin1String("Left");
        // A value of 0 or less, a missing key included, is skipped unless topLeftAlways applies to
        // Top and Left, so a missing Top then moves the window to 0.
        if (v <= 0 && !(place && options.topLeftAlways)) continue;
        if (key == QLatin1String("Top"))
            form.SetTop(v);
        else if (key == QLatin1String("Left"))
            form.SetLeft(v);
        else if (!form.Sizable())
            continue; // a fixed-size window keeps its size
        else if (key == QLatin1String("Height"))
            form.SetHeight(v);
        else
            form.SetWidth(v);
    }
}

void SaveFormPosition(ui::Form& form, const QString& iniFile, PlacementStore store, const PlacementOptions& options) {
    const QString file = layoutFile(iniFile);
    const QString section = form.Name();
    // The state is always written; for a window that is not normal, coordinates from an earlier
    // save stay as they were.
    const int state = form.WindowState();
    write(file, section, QStringLiteral("WindowState"), QString::number(state));
    if (state != ui::vbNormal) return;
    // Without sizeOnlySizable, Height and Width are written even for a fixed-size window, and
    // loading ignores them there.
    const bool size = form.Sizable() || !options.sizeOnlySizable;
    if (store == PlacementStore::AddInSettings) {
        // Rounds, then formats with Str: 1234.6 is written as " 1235".
        auto number = [](double v) { return rt::Str(std::round(v)); };
        write(file, section, QStringLiteral("Top"), number(form.Top()));
        write(file, section, QStringLiteral("Left"), number(form.Left()));
        if (!size) return;
        write(file, section, QStringLiteral("Height"), number(form.Height()));
        write(file, section, QStringLiteral("Width"), number(form.Width()));
        return;
    }
    // The layout form writes each coordinate through a single-precision value, so fractions are
    // kept only to float precision.
    write(file, section, QStringLiteral("Top"), rt::CStr(rt::Variant::Single(static_cast<float>(form.Top()))));
    write(file, section, QStringLiteral("Left"), rt::CStr(rt::Variant::Single(static_cast<float>(form.Left()))));
    if (!size) return;
    write(file, section, QStringLiteral("Height"), rt::CStr(rt::Variant::Single(static_cast<float>(form.Height()))));
    write(file, section, QStringLiteral("Width"), rt::CStr(rt::Variant::Single(static_cast<float>(form.Width()))));
}

QString GetParentFormName(const ui::Control& control) {
    // The search starts at the control's parent, and with no Form among the ancestors it raises
    // errObjectNotSet.
    QObject* o = control.Object() ? control.Object()->parent() : nullptr;
    for (; o; o = o->parent())
        if (auto* f = qobject_cast<ui::Form*>(o)) return f->Name();
    rt::Raise(rt::errObjectNotSet);
}

QString GetControlName(const ui::Control& control) {
    return control.HasIndex() ? control.Name() + QStringLiteral("(%1)").arg(control.Index()) : control.Name();
}

} // namespace mdlForm
