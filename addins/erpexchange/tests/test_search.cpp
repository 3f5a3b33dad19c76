// The incremental search of the coupling window's order list, by real key
// events on its edit field, and the procedures on a plain combo box.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "BellekFixture.h"
#include "addins/erpexchange/frmKestrova.h"
#include "addins/erpexchange/mdlComboSI.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FormScript.h"

using Bellek::frmKestrova;

// Builds three orders, Alpha, alpine and Beta, as folders of the exchange path and turns on
// incremental search with Key=1. It then shows the order window with the focus in its edit field,
// so key events land there.
class Search : public BellekFixture {
protected:
    std::unique_ptr<frmKestrova> k;
    void SetUp() override {
        BellekFixture::SetUp();
        for (const char* f : {"Alpha", "alpine", "Beta"}) dir.Mkdir(QStringLiteral("d/Erp/") + QLatin1String(f));
        Settings("[ErpExchange]\nPath=D:\\Erp\n[frmKestrova]\nKey=1\nView=0\n");
        k = std::make_unique<frmKestrova>();
        k->ShowModeless();
        k->activateWindow();
        k->Combo1->lineEdit()->setFocus();
    }
    void TearDown() override {
        // The window is destroyed before the base fixture's teardown runs.
        k.reset();
        BellekFixture::TearDown();
    }
    void Key(const QString& name) { ui::ScriptKey(k->Combo1->lineEdit(), name); }
    // The shown text with the marked part in brackets: "[Alp]ha".
    QString Shown() {
        ui::ComboBox& c = *k->Combo1;
        const QString t = c.currentText();
        return QLatin1Char('[') + t.left(c.SelLength()) + QLatin1Char(']') + t.mid(c.SelLength());
    }
};

TEST_F(Search, TypingShowsTheFirstItemWithTheTypedPartMarked) {
    // Matching ignores case, and the shown text takes the item's spelling. "alpi" no longer fits
    // Alpha, so alpine shows; "x" fits nothing and the display stays; Backspace returns to "alp";
    // Left and Right move the end of the mark; Down takes the next item whole.
    const struct {
        const char* key;
        const char* shown;
    } steps[] = {{"a", "[A]lpha"},         {"l", "[Al]pha"},    {"p", "[Alp]ha"},     {"i", "[alpi]ne"},   {"x", "[alpi]ne"},
                 {"Backspace", "[Alp]ha"}, {"Left", "[Al]pha"}, {"Right", "[Alp]ha"}, {"Down", "[alpine]"}};
    for (const auto& s : steps) {
        Key(QString::fromLatin1(s.key));
        EXPECT_EQ(Shown(), QLatin1String(s.shown)) << s.key;
    }
    // After Down, the search text in Tag is the whole item.
    EXPECT_EQ(k->Combo1->ListIndex(), 1);
    EXPECT_EQ(k->Combo1->Tag(), "alpine");
}

TEST_F(Search, BackspaceAndDroppedCharacters) {
    for (const char* key : {"a", "l", "p"}) Key(QString::fromLatin1(key));
    EXPECT_EQ(Shown(), "[Alp]ha");
    Key("Backspace");
    EXPECT_EQ(Shown(), "[Al]pha");
    Key("x");
    EXPECT_EQ(Shown(), "[Al]pha");
    // The dropped x still reaches the search text in Tag, though the display keeps the last match.
    EXPECT_EQ(k->Combo1->Tag(), "Alx");
    Key("Right");
    // Right after the dropped x marks four characters, not three.
    EXPECT_EQ(Shown(), "[Alph]a");
    // One marked character: the field empties and no item is chosen.
    Key("Home");
    // SelStart and SelLength are set directly to mark just the first character, the case in which
    // Backspace clears everything.
    k->Combo1->SetSelStart(0);
    k->Combo1->SetSelLength(1);
    Key("Backspace");
    EXPECT_EQ(k->Combo1->currentText(), "");
    EXPECT_EQ(k->Combo1->ListIndex(), -1);
}

TEST_F(Search, ControlKeysSelectTheEndsAndShiftIsSwallowed) {
    for (const char* key : {"a", "l"}) Key(QString::fromLatin1(key));
    EXPECT_EQ(Shown(), "[Al]pha");
    // None of these key combinations changes the shown item.
    for (const char* key : {"Shift+Left", "Shift+Right", "Ctrl+Left", "Alt+Right", "Shift+Home"}) {
        Key(QString::fromLatin1(key));
        EXPECT_EQ(k->Combo1->currentText(), "Alpha") << key;
    }
    Key("a");
    Key("l");
    // Delete leaves "pha", which begins no item: field and search text empty.
    Key("Delete");
    EXPECT_EQ(k->Combo1->currentText(), "");
    EXPECT_EQ(k->Combo1->Tag(), "");
    // Ctrl+End and Ctrl+Home jump to the last and first items even from an empty field.
    Key("Ctrl+End");
    EXPECT_EQ(k->Combo1->currentText(), "Beta");
    EXPECT_EQ(k->Combo1->ListIndex(), 2);
    Key("Ctrl+Home");
    EXPECT_EQ(k->Combo1->currentText(), "Alpha");
    EXPECT_EQ(k->Combo1->ListIndex(), 0);
}

TEST_F(Search, FreeTextAndStoreOnAPlainComboBox) {
    // A simple-style combo with the same items, driven through the ComboSI procedures directly
    // instead of by key events.
    ui::ComboBox c(k.get(), "Combo9", -1, ui::vbComboSimple);
    for (const char* item : {"Alpha", "alpine", "Beta"}) c.AddItem(QString::fromLatin1(item));
    // FindString matches a prefix without regard to case, and the empty prefix matches the first
    // item; FindStringExact needs the whole text.
    EXPECT_EQ(c.FindString(""), 0);
    EXPECT_EQ(c.FindString("ALP"), 0);
    EXPECT_EQ(c.FindStringExact("alpha"), 0);
    EXPECT_EQ(c.FindStringExact("Alp"), -1);
    c.SetListIndex(-1);
    EXPECT_EQ(c.currentText(), "");
    int ascii = 'x';
    // With the flag true, the key is consumed (ascii becomes 0) and the unmatched x stays as free
    // text with the caret after it. The key-up with the same flag then clears it.
    Bellek::ComboSIKeyPress(c, ascii, true);
    EXPECT_EQ(ascii, 0);
    EXPECT_EQ(c.currentText(), "x");
    EXPECT_EQ(c.SelStart(), 1);
    int code = 'X';
    Bellek::ComboSIKeyUp(c, code, 0, true);
    EXPECT_EQ(c.currentText(), "");
    QString store;
    ascii = 'b';
    // With a store given, the typed text goes there, and b selects Beta.
    Bellek::ComboSIKeyPress(c, ascii, false, &store);
    EXPECT_EQ(store, "b");
    EXPECT_EQ(c.Tag(), "x"); // left alone when a store is given
    EXPECT_EQ(c.currentText(), "Beta");
    c.SetListIndex(2);
    // Without further arguments only the text is cleared and the list position stays. With true,
    // the position drops to -1 and the store is emptied.
    Bellek::ComboSIClear(c);
    EXPECT_EQ(c.currentText(), "");
    EXPECT_EQ(c.ListIndex(), 2);
    Bellek::ComboSIClear(c, true, &store);
    EXPECT_EQ(c.ListIndex(), -1);
    EXPECT_EQ(store, "");
}

TEST_F(Search, WithoutKeySettingTheListIsPlain) {
    k.reset();
    Settings("[ErpExchange]\nPath=D:\\Erp\n");
    k = std::make_unique<frmKestrova>();
    k->ShowModeless();
    // Without Key, typed text is taken as it is, with no completion.
    ui::ScriptType(k->Combo1->lineEdit(), "alx");
    EXPECT_EQ(k->Combo1->currentText(), "alx");
}
