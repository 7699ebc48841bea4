// The item windows driven as an operator would: real widgets on the
// offscreen platform, the tables of the item tests, dialogs answered from
// timers, the stand-in game server and the operators' server on loopback.
// Screenshots of each window go to <build>/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <fstream>
#include <functional>

#include "DlgLogin.h"
#include "ExpCalcDlg.h"
#include "FindItemDlg.h"
#include "FrameCommands.h"
#include "GrowthLookupDlg.h"
#include "InputDlgs.h"
#include "InventoryPageWidget.h"
#include "ItemBufferDlg.h"
#include "ItemTestTables.h"
#include "ItemWizardDlg.h"
#include "MainFrame.h"
#include "ScriptedPrompt.h"
#include "ServersForTests.h"
#include "WindowTestSupport.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/ItemFiles.h"
#include "pellory/ServerSelect.h"
#include "testpeers/gamedata/GameDataServer.h"
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

using namespace mendrel;
using namespace mendrel::window;
using namespace mendrel::pages;
using mendrel::pages::testing::ItemTestTables;
using mendrel::pages::testing::ScriptedPrompt;
using mendrel::window::wintest::SaveShot;
using mendrel::window::wintest::SpinUntil;
using mendrel::window::wintest::WhenModal;

namespace {

// Makes a single piece of the given id with all other fields zero. The serial stays 0/0 unless a
// test passes one, and options are filled in by the caller.
ITEMDATA Item(int16_t id, uint32_t count = 0, uint32_t time = 0) {
  ITEMDATA it{};
  it.id = id;
  it.amount = 1;
  it.serial_count = count;
  it.serial_time = time;
  return it;
}

// Fixture for the item windows: tables loaded from a temporary folder, a tool state made current
// for the process, scripted answers and a plain widget as parent. It starts no server; the tests
// that need one make their own.
class ItemWindowsTest : public ::testing::Test {
 protected:
  // Tables are loaded before the state becomes current, so windows made by a test find them
  // filled.
  void SetUp() override {
    ASSERT_TRUE(ItemTestTables::LoadInto(work.Path(), state.Tables(), state.ColorStrings()));
    SetToolState(&state);
    state.SetPrompt(&prompt);
    frame = std::make_unique<QWidget>();
    frame->resize(800, 600);
  }
  void TearDown() override {
    // The frame is destroyed while the tool state is still set, since its child windows go with
    // it. The check for null makes sure that no buffer is left over for the next test.
    frame.reset();  // the buffer window goes with it, and the buffer after it
    EXPECT_EQ(GetItemBuffer(), nullptr);
    SetToolState(nullptr);
  }

  // Declared first and so destroyed last: the folder outlives the state, the prompt and the
  // windows.
  mendrel::testing::CTestWorkDir work;
  CToolState state;
  ScriptedPrompt prompt;
  std::unique_ptr<QWidget> frame;
};

}  // namespace

TEST_F(ItemWindowsTest, ItemBufferShowsItsItemsAndPlacesThemIntoAnArea) {
  CDlgItemBuffer* dlg = CreateItemBufferWindow(frame.get());
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(CreateItemBufferWindow(frame.get()), dlg) << "one buffer window for the process";
  EXPECT_FALSE(dlg->isVisible()) << "made hidden";
  CItemBuffer& buffer = dlg->Buffer();
  // The option set here, id 301 with value 15, is what the info box must print as "Opt1 [ 301]:
  // +15  Fire".
  ITEMDATA sword = Item(ItemTestTables::kSword, 42, 1766000000u);
  sword.option_id[0] = 301;
  sword.option_value[0] = 15;
  buffer.AddItem(sword, nullptr);
  buffer.AddItem(Item(ItemTestTables::kRing), nullptr);
  buffer.AddItem(Item(1300), nullptr);
  // This id comes out as "[Version Check]" in the list. The item still keeps its line and its
  // place in the buffer.
  buffer.AddItem(Item(4444), nullptr);
  dlg->ShowBuffer();
  ASSERT_EQ(dlg->m_pList->count(), 4);
  EXPECT_EQ(dlg->m_pList->item(3)->text().toStdString(), "[Version Check]");
  EXPECT_EQ(dlg->m_pList->item(2)->text().toStdString(), "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99 Cape");
  dlg->m_pList->setCurrentRow(0);
  EXPECT_NE(dlg->m_pInfo->toPlainText().indexOf("Opt1 [ 301]: +15  Fire"), -1)
      << dlg->m_pInfo->toPlainText().toStdString();
  for (auto* b : {dlg->m_pMove, dlg->m_pCopy, dlg->m_pDelete, dlg->m_pCreate, dlg->m_pEdit, dlg->m_pLoad, dlg->m_pSave,
                  dlg->m_pItemFind, dlg->m_pOk, dlg->m_pCancel})
    EXPECT_FALSE(b->accessibleName().isEmpty());
  EXPECT_EQ(dlg->m_pMove->accessibleName(), "Move");
  EXPECT_EQ(dlg->m_pCancel->accessibleName(), "Cancel(X)");
  SaveShot(dlg, "item-buffer");

  // "No Serial" follows the box however it is toggled.
  dlg->m_pNoSerial->setChecked(true);
  EXPECT_TRUE(buffer.m_bNoSerial);

  // Move the first two lines into an area chosen in the place chooser.
  ITEMDATA areaSlots[3]{};
  // Slot 0 is taken beforehand, so the two moved items have to go to the next free slots, 1 and 2.
  areaSlots[0] = Item(ItemTestTables::kStone, 1, 1);
  class Owner : public IItemAreaOwner {
   public:
    // Counts the calls, so the test can tell one refresh for the whole move from one for each
    // item.
    void OnItemRefresh() override { ++refreshes; }
    int OnItemGrowth(const GROWTHITEM&) override { return 1; }
    int refreshes = 0;
  } owner;
  // The last argument is a size in bytes, not a number of slots.
  buffer.RegisterArea(&owner, "Inventory", areaSlots, sizeof areaSlots);
  // Looking at row 0 above left it selected. The selection is emptied so that exactly the two rows
  // chosen next are moved.
  dlg->m_pList->clearSelection();
  dlg->m_pList->item(0)->setSelected(true);
  dlg->m_pList->item(1)->setSelected(true);
  bool chooserSeen = false;
  // Registered before the click, because the click returns only after the chooser has been closed.
  WhenModal<CDlgSelectPlace>([&](CDlgSelectPlace* d) {
    chooserSeen = true;
    EXPECT_EQ(d->Places()->currentText().toStdString(), "Inventory");
    SaveShot(d, "item-buffer-select-place");
    d->accept();
  });
  dlg->m_pMove->click();
  // Without this, a chooser that never opened would also skip the checks written inside the
  // handler.
  EXPECT_TRUE(chooserSeen);
  EXPECT_EQ(areaSlots[1].id, ItemTestTables::kSword);
  EXPECT_EQ(areaSlots[2].id, ItemTestTables::kRing);
  // The sword went into the buffer with count 42; with "No Serial" set, placing it gave it a new
  // one.
  EXPECT_EQ(areaSlots[1].serial_count, 1000u);
  // Two items were placed, but the owner is told once.
  EXPECT_EQ(owner.refreshes, 1);
  EXPECT_EQ(dlg->m_pList->count(), 2);
  // The owner and its slots are locals, while the buffer lives until TearDown. The area has to be
  // withdrawn before they go out of scope.
  buffer.RemoveAreas(&owner);

  // OK hides the window; the items stay.
  dlg->m_pOk->click();
  EXPECT_FALSE(dlg->isVisible());
  // Two of the four items were moved away; hiding the window must not drop the other two.
  EXPECT_EQ(buffer.ItemCount(), 2u);
}

TEST_F(ItemWindowsTest, CreateRunsTheWizardsDialogsAndTheItemLandsInTheBuffer) {
  CDlgItemBuffer* dlg = CreateItemBufferWindow(frame.get());
  dlg->ShowBuffer();
  // The handlers are nested as the dialogs are: the options dialog opens from within the picker's
  // Next click, so its handler is registered inside this one just before that click.
  WhenModal<CDlgItemList>([](CDlgItemList* d) {
    d->m_pSearch->setText("Sword");
    d->m_pFind->click();
    ASSERT_EQ(d->m_pList->topLevelItemCount(), 3);
    // Row 1 of the three matches is the +3 sword, whose id is checked in the finished item.
    d->m_pList->setCurrentItem(d->m_pList->topLevelItem(1));  // "+3 Long Sword"
    EXPECT_NE(d->m_pInfo->toPlainText().indexOf("Durability : 80"), -1);
    SaveShot(d, "item-wizard-picker");
    WhenModal<CDlgItemOption>([](CDlgItemOption* o) {
      ASSERT_GT(o->m_pOffered->topLevelItemCount(), 2);
      EXPECT_TRUE(o->m_pAverage->isChecked());
      o->m_pOffered->setCurrentItem(o->m_pOffered->topLevelItem(0));
      o->m_pInsert->click();
      o->m_pOffered->setCurrentItem(o->m_pOffered->topLevelItem(2));
      o->m_pInsert->click();
      ASSERT_EQ(o->m_pChosen->count(), 2);
      // Row 0 of the chosen list is option 101, the first one inserted, so the value picked below
      // belongs to it.
      o->m_pChosen->setCurrentRow(0);
      EXPECT_EQ(o->m_pInfo->toPlainText().toStdString(), "OptionID: 101\nValue: 1 ~ 5");
      // The list counts from 0 over the range 1 to 5, so index 4 is the value 5 that ends up in
      // option_value[0].
      o->m_pValue->setCurrentIndex(4);  // 5
      o->m_pGrade->setCurrentIndex(2);
      o->m_pColor->setCurrentIndex(1);
      SaveShot(o, "item-wizard-options");
      o->m_pCreate->click();
    });
    d->m_pNext->click();
  });
  // Returns after both dialogs are done, so the buffer can be checked at once.
  dlg->m_pCreate->click();
  CItemBuffer& buffer = dlg->Buffer();
  ASSERT_EQ(buffer.ItemCount(), 1u);
  const ITEMDATA* it = buffer.ItemAt(0);
  EXPECT_EQ(it->id, ItemTestTables::kPlus3Sword);
  EXPECT_EQ(it->option_id[0], 101);
  EXPECT_EQ(it->option_value[0], 5);
  // Grade and colour do not map alike: grade index 2 is stored as 2, while colour index 1 is
  // stored as 2 as well.
  EXPECT_EQ(it->grade, 2);
  EXPECT_EQ(it->color, 2);
  EXPECT_EQ(dlg->m_pList->count(), 1);

  // A cancelled wizard adds nothing.
  WhenModal<CDlgItemList>([](CDlgItemList* d) { d->m_pCancel->click(); });
  dlg->m_pCreate->click();
  EXPECT_EQ(buffer.ItemCount(), 1u);
}

TEST_F(ItemWindowsTest, GrowthPageAndAmountInput) {
  CItemPicker picker(state.Tables(), prompt);
  CItemWizard wizard(state.Tables(), &state.ColorStrings(), prompt, picker);
  CQtWizardDialogs dialogs(frame.get());
  // The wizard opens its windows through this object, so it must be set before Run; the handlers
  // below wait for those Qt dialogs.
  wizard.SetDialogs(&dialogs);
  wizard.SetAmountPrompt();
  WhenModal<CDlgItemList>([](CDlgItemList* d) {
    // Switches the search from names to item numbers, so "6012" is looked up as an id.
    d->m_pById->setChecked(true);
    d->m_pSearch->setText("6012");
    d->m_pFind->click();
    d->m_pList->setCurrentItem(d->m_pList->topLevelItem(0));
    WhenModal<CDlgItemWizard>([](CDlgItemWizard* g) {
      EXPECT_EQ(g->m_pBiteId->text(), "6012");
      // The item's labels are heard as what they show.
      EXPECT_EQ(wintest::HeardName(g->m_pBiteId), "6012");
      EXPECT_EQ(wintest::HeardName(g->m_pItemName), g->m_pItemName->text().toStdString());
      EXPECT_FALSE(g->m_pItemName->text().isEmpty());
      EXPECT_EQ(g->m_pLevel->text(), "12");
      EXPECT_TRUE(g->m_pGentle->isChecked());
      // Next stays off until the growth options are complete. The first pick turns the way back
      // on, the second turns Next on and the option button off.
      EXPECT_FALSE(g->m_pNext->isEnabled());
      EXPECT_EQ(g->m_pCandidates->count(), 2);
      g->m_pNextOption->click();
      EXPECT_EQ(g->m_pChosen->topLevelItemCount(), 1);
      EXPECT_TRUE(g->m_pPrevOption->isEnabled());
      g->m_pCandidates->setCurrentIndex(1);
      g->m_pNextOption->click();
      EXPECT_TRUE(g->m_pNext->isEnabled());
      EXPECT_FALSE(g->m_pNextOption->isEnabled());
      // One syllable, three bytes in UTF-8. In the growth record it must arrive as the two CP949
      // bytes BF EB.
      g->m_pName->setText("\xEC\x9A\xA9");  // a Korean name
      g->m_pExp->setText("1234");
      // Replaces the preset gentle temper and is stored as temper 1.
      g->m_pImmoral->setChecked(true);
      SaveShot(g, "item-wizard-growth");
      WhenModal<CDlgItemOption>([](CDlgItemOption* o) {
        // The options were settled on the growth page, so here they are shown as chosen but
        // nothing can be added.
        EXPECT_FALSE(o->m_pOffered->isEnabled());
        EXPECT_FALSE(o->m_pInsert->isEnabled());
        EXPECT_EQ(o->m_pChosen->count(), 2);
        o->m_pCreate->click();
      });
      g->m_pNext->click();
    });
    d->m_pNext->click();
  });
  ITEMDATA item{};
  GROWTHITEM growth{};
  // A return of 1 means an item was made. For a growth item the second record is filled along with
  // the first.
  ASSERT_EQ(wizard.Run(&item, CItemWizard::MODE_CREATE, &growth), 1);
  EXPECT_EQ(item.id, ItemTestTables::kPetEgg);
  // The second pick was made with the candidate at index 1, and it has to land in the second
  // option place.
  EXPECT_EQ(item.option_id[1], 9011);
  EXPECT_EQ(growth.exp, 1234u);
  EXPECT_EQ(growth.temper, 1);
  EXPECT_STREQ(growth.name, "\xBF\xEB") << "stored as CP949";

  // The amount input of a potion: a text that is no number is refused there.
  WhenModal<CDlgItemList>([](CDlgItemList* d) {
    d->m_pById->setChecked(true);
    d->m_pSearch->setText("1201");
    d->m_pFind->click();
    d->m_pList->setCurrentItem(d->m_pList->topLevelItem(0));
    // A potion leads from the picker to the amount input instead of the options dialog.
    WhenModal<CDlgInput2>([](CDlgInput2* a) {
      EXPECT_EQ(a->m_pPrompt->toPlainText(), "Input value of item amount.");
      a->m_pNumber->setText("lots");
      a->m_pOk->click();
      // OK must not close the dialog on a text that is no number; it stays open, says why, and
      // takes the next try.
      EXPECT_TRUE(a->isVisible());
      EXPECT_FALSE(a->m_pWhy->text().isEmpty());
      EXPECT_EQ(wintest::HeardName(a->m_pWhy), a->m_pWhy->text().toStdString()) << "the reason is heard";
      a->m_pNumber->setText("150");
      SaveShot(a, "item-amount-input");
      a->m_pOk->click();
    });
    d->m_pNext->click();
  });
  ASSERT_EQ(wizard.Run(&item, CItemWizard::MODE_CREATE, &growth), 1);
  // 150 was accepted as a number, but the item gets 99: too large an amount is lowered, not
  // refused.
  EXPECT_EQ(item.amount, 99);
}

TEST_F(ItemWindowsTest, InputDialogRefusesEmptyInputWhenAValueIsNeeded) {
  CInputText input;
  input.m_Prompt = "Guild name";
  // Turns on the refusal of empty input that the first click below runs into.
  input.m_bRequireValue = true;
  CDlgInput dlg(frame.get(), input);
  EXPECT_EQ(dlg.windowTitle(), "Input Dialog");
  EXPECT_EQ(dlg.m_pInput->accessibleName(), "Guild name");
  dlg.show();
  dlg.m_pInsert->click();
  EXPECT_EQ(dlg.m_pStatus->text(), "Search key is empty.");
  // 0 is also the result of a dialog not yet finished, so the visibility check is what shows that
  // it stayed open.
  EXPECT_EQ(dlg.result(), 0);
  EXPECT_TRUE(dlg.isVisible());
  SaveShot(&dlg, "input-dialog");
  dlg.m_pInput->setText("Dragons");
  dlg.m_pInsert->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The dialog writes the answer into the object it was given, which the caller reads after it is
  // accepted.
  EXPECT_EQ(input.m_Input, "Dragons");
}

TEST_F(ItemWindowsTest, InventoryPageListsSlotsFindsItemsAndHandsThemToTheBuffer) {
  CDlgItemBuffer* bufferWindow = CreateItemBufferWindow(frame.get());
  // A typed view of the state's own record, not a copy: what the page and the buffer do to the
  // slots can be read here directly.
  CHARDATA& chr = *reinterpret_cast<CHARDATA*>(state.CharacterRecord());
  // Blanks the record first, because the helper below fills only the slots it is asked to.
  InitBlankCharacter(&chr);
  auto put = [&](int slot, int16_t id, int32_t amount, uint32_t count) {
    chr.items[slot] = Item(id, count, 1765000000u);
    chr.items[slot].amount = amount;
    chr.items[slot].slot = static_cast<uint8_t>(slot);
  };
  // The list follows slot order, so slots 0, 14, 15, 54 and 110 become rows 0 to 4. Slot 0 shows
  // as "Equipment", 54 as "Stash", and 110 by its bare number.
  put(0, ItemTestTables::kPlus3Sword, 1, 11);
  put(14, ItemTestTables::kPetEgg, 1, 12);
  put(15, ItemTestTables::kPotion, 20, 13);
  put(54, 1300, 1, 14);
  put(110, ItemTestTables::kRing, 1, 15);
  std::vector<GROWTHITEM> growth(1);
  // The growth record is joined to its item by serial: count 12 and the shared time are those of
  // the egg in slot 14.
  growth[0].serial_count = 12;
  growth[0].serial_time = 1765000000u;
  growth[0].level = 12;
  std::strcpy(growth[0].name, "Rex");

  state.OperatorClient().SetLevel(3);
  CPageInvenData page(frame.get(), state.Tables(), &state.ColorStrings(), prompt);
  page.Logic().SetSlots(chr.items, sizeof chr.items);
  page.Logic().SetGrowthList(&growth);
  // The area begins at the first inventory slot, so equipment is not part of it. Its length is in
  // bytes, 64 for each slot.
  ASSERT_EQ(page.Logic().RegisterArea("Inventory", &chr.items[kCharInventoryFirstSlot], kCharInventorySlots * 64), 1);
  // Called after the slots and the growth list are set, since it builds the rows from them.
  page.Logic().ShowItems();
  page.show();
  ASSERT_EQ(page.m_pList->topLevelItemCount(), 5);
  EXPECT_EQ(page.m_pList->topLevelItem(0)->text(2), "Equipment");
  EXPECT_EQ(page.m_pList->topLevelItem(3)->text(2), "Stash");
  EXPECT_EQ(page.m_pList->topLevelItem(4)->text(2), "110");
  page.m_pList->topLevelItem(1)->setSelected(true);
  EXPECT_NE(page.m_pInfo->toPlainText().indexOf("Additional Growth Item"), -1);
  SaveShot(&page, "inventory-page");
  ASSERT_NE(page.ContextMenu(), nullptr);
  QStringList entries;
  for (QAction* a : page.ContextMenu()->actions()) entries << a->text();
  EXPECT_EQ(entries.join(","), "Open(&O),Move(&M),Copy(&C),Delete(&D),Find(&F)");

  // Find: the potion by its id and serial.
  WhenModal<CDlgFindItem>([&](CDlgFindItem* f) {
    // Id 1201 with count 13 fits the potion in slot 15, which is row 2. The selection must outlast
    // the closing of the search dialog.
    f->m_pItemId->setText("1201");
    f->m_pSerialTime->setText("1765000000");
    f->m_pSerialCount->setText("13");
    f->m_pFindNext->click();
    SaveShot(f, "find-item");
    f->reject();
  });
  page.OnFind();
  EXPECT_EQ(page.SelectedRows(), std::vector<int>{2});
  EXPECT_EQ(page.SelectionMark(), 2);
  // The operator's own click moves the mark the next search starts after.
  QRect first = page.m_pList->visualItemRect(page.m_pList->topLevelItem(0));
  // Item views take their mouse events on the viewport, and the row's rectangle is given in its
  // coordinates.
  QTest::mouseClick(page.m_pList->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(page.SelectionMark(), 0);
  QRect third = page.m_pList->visualItemRect(page.m_pList->topLevelItem(2));
  QTest::mouseClick(page.m_pList->viewport(), Qt::LeftButton, {}, third.center());
  // This click also leaves the potion selected, which the move below relies on.
  EXPECT_EQ(page.SelectionMark(), 2);

  // Move the potion to the buffer, and on into the inventory area with "No Serial".
  page.m_pMove->click();
  // An id of 0 marks an empty slot; the move has to clear the source, not just copy from it.
  EXPECT_EQ(chr.items[15].id, 0);
  EXPECT_EQ(page.m_pList->topLevelItemCount(), 4);
  CItemBuffer& buffer = bufferWindow->Buffer();
  ASSERT_EQ(buffer.ItemCount(), 1u);
  EXPECT_EQ(bufferWindow->m_pList->count(), 1) << "the buffer window shows its new item";
  page.m_pOpen->click();
  EXPECT_TRUE(bufferWindow->isVisible());
  // No operators' server runs in this test, so the item is placed without asking for a serial.
  bufferWindow->m_pNoSerial->setChecked(true);
  bufferWindow->m_pList->item(0)->setSelected(true);
  WhenModal<CDlgSelectPlace>([](CDlgSelectPlace* d) { d->accept(); });
  bufferWindow->m_pMove->click();
  EXPECT_EQ(chr.items[kCharInventoryFirstSlot].id, ItemTestTables::kPotion);
  // ShowItems is not called again here: placing into the registered area makes the page refresh
  // itself.
  EXPECT_EQ(page.m_pList->topLevelItemCount(), 5) << "the page showed the placed item";

  // A drag of a row shows its cursors and changes nothing.
  {
    QWidget* vp = page.m_pList->viewport();
    QPoint at = page.m_pList->visualItemRect(page.m_pList->topLevelItem(0)).center();
    // Sends hand-made mouse events, since a drag needs exact control over which buttons count as
    // held at each step.
    auto send = [&](QEvent::Type t, QPoint p, Qt::MouseButtons held) {
      QMouseEvent e(t, QPointF(p), QPointF(vp->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
      QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Moves 40 pixels with the button down, far enough from the press to count as a drag and not
    // as a click.
    send(QEvent::MouseMove, at + QPoint(0, 40), Qt::LeftButton);
    EXPECT_TRUE(page.Dragging());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    send(QEvent::MouseButtonRelease, at + QPoint(0, 40), Qt::NoButton);
    EXPECT_FALSE(page.Dragging());
    // The override cursor applies to the whole application, so one left behind would stay over all
    // windows after the drag.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(page.m_pList->topLevelItemCount(), 5);
    EXPECT_EQ(chr.items[kCharInventoryFirstSlot].id, ItemTestTables::kPotion);
  }

  // Below Editor the functions are off and the menu does not open.
  page.SetLevel(2);
  EXPECT_FALSE(page.m_pMove->isEnabled());
  EXPECT_FALSE(page.m_pOpen->isEnabled());
  EXPECT_EQ(page.ContextMenu(), nullptr);
}

TEST_F(ItemWindowsTest, ExpCalculatorFollowsPercentAndLevel) {
  CDlgExpCalc dlg(frame.get(), state.Tables(), 3);
  EXPECT_EQ(dlg.windowTitle(), "Calc Percent of Exp per Level");
  ASSERT_EQ(dlg.m_pLevels->count(), 10);
  // The dialog is opened for level 3, and rows count from 0, so row 2 is current.
  EXPECT_EQ(dlg.m_pLevels->currentRow(), 2);
  dlg.m_pPercent->setText("50");
  // Half of level 3 is 250, so that level takes 500. Row 0 then gives 50.00 for the same
  // percentage, so level 1 takes 100.
  EXPECT_EQ(dlg.m_pExp->text(), "250.00");
  dlg.m_pLevels->setCurrentRow(0);
  EXPECT_EQ(dlg.m_pExp->text(), "50.00") << "a new level recomputes";
  dlg.show();
  SaveShot(&dlg, "exp-calc");
  dlg.m_pPercent->setText("x");
  dlg.m_pApply->click();
  // Apply with a text that is no number must not finish the dialog; the next try with 100 does.
  EXPECT_EQ(dlg.result(), 0) << "refused";
  dlg.m_pPercent->setText("100");
  dlg.m_pApply->click();
  EXPECT_EQ(dlg.result(), 1);
  // Still on level 1, where 100 percent is the whole 100.
  EXPECT_DOUBLE_EQ(dlg.Experience(), 100.0);
}

TEST_F(ItemWindowsTest, GrowthLookupAsksTheGameServer) {
  testpeers::GameDataServer game;
  ASSERT_TRUE(game.Start());
  GROWTHITEM g{};
  g.serial_count = 102;
  g.serial_time = 1765200100u;
  g.level = 12;
  g.exp = 14400;
  // The record is stored as its raw 84 bytes under count and time, and the search has to give both
  // to find it.
  ASSERT_TRUE(game.PutGrowthItem(
      102, 1765200100u, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&g), reinterpret_cast<uint8_t*>(&g) + 84)));
  std::ofstream("Option.ini") << "[ServerList]\nName:!Backup\nIP:127.0.0.1\nPort:1\nName:Lanos\nIP:127.0.0.1\nPort:"
                              << game.Port() << "\n";
  // The list must be loaded before the dialog is made. Of the two entries in the file, the one
  // starting with "!" is not offered, so the dialog shows one server.
  ASSERT_EQ(state.DataList().OpenDataFile("Option.ini", 0), 1);
  state.SetOperatorName("opname");
  CDlgGrowthFind dlg(frame.get(), state);
  EXPECT_EQ(dlg.windowTitle(), "Account Make");
  ASSERT_EQ(dlg.m_pServer->count(), 1);
  dlg.m_pSerialCount->setText("102");
  dlg.m_pSerialTime->setText("1765200100");
  // In this dialog the button called m_pMake runs the lookup.
  dlg.m_pMake->click();
  EXPECT_EQ(prompt.LastMessage(), "has it.");
  EXPECT_EQ(dlg.m_pResult->toPlainText(), "Level: 12\nExp: 14400\n");
  dlg.show();
  SaveShot(&dlg, "growth-lookup");
  // The time stays the same and only the count changes, which is enough to miss. The old result
  // has to be cleared, so that it is not taken for the new answer.
  dlg.m_pSerialCount->setText("1");
  dlg.m_pMake->click();
  EXPECT_EQ(prompt.LastMessage(), "Nothing");
  EXPECT_EQ(dlg.m_pResult->toPlainText(), "");
}

// From a logged-in tool: an item made in the wizard shows in the frame's item
// buffer, goes with a real serial from the operators' server into an open
// area, and is saved to and loaded from an item file.
TEST_F(ItemWindowsTest, TheFramesBufferMakesPlacesSavesAndLoadsItems) {
  // This one server takes the login, hands out the serial and keeps the log checked further down.
  mendrel::testing::COperatorsServer ops;
  ASSERT_NE(ops.Start(), 0);
  ASSERT_TRUE(ops.AddOperator("editor", "edpass", 3));
  // Written before the frame is made, because the login needs the address. Server01 is there as a
  // list entry; no game server runs in this test.
  std::ofstream("Option.ini") << "[ServerList]\nName:!FileCertify\nIP:127.0.0.1\nPort:" << ops.Port()
                              << "\nName:Server01\nIP:127.0.0.1\nPort:1\n";
  // The frame's start-up reads the tables from the working folder.
  ASSERT_TRUE(ItemTestTables::LoadInto(work.Path(), state.Tables(), state.ColorStrings()));
  EXPECT_NE(GetFrameCommand(FrameCommand::FindGrowth), nullptr) << "\"Find Growth\" has its dialog";
  // This frame makes its own item buffer, so the test does not create one under the fixture's
  // plain widget.
  auto mainFrame = std::make_unique<CMainFrame>(state);
  mainFrame->show();
  CDlgItemBuffer* dlg = ItemBufferWindow();
  ASSERT_NE(dlg, nullptr) << "the frame made the buffer";
  EXPECT_EQ(dlg->parentWidget(), mainFrame.get());
  EXPECT_FALSE(dlg->isVisible());
  // Only waits for the login dialog; it is answered when the event loop runs in the spin below.
  WhenModal<CDlgLogin>([](CDlgLogin* d) {
    d->Account()->setText("editor");
    d->Password()->setText("edpass");
    d->ConnectButton()->click();
  });
  // The level alone is not enough: the login must be over and its dialog gone, or the next modal
  // handler could meet the wrong window.
  ASSERT_TRUE(SpinUntil(
      [&] { return state.Level() == 3 && !mainFrame->LoginPending() && !QApplication::activeModalWidget(); }));

  // The wizard: a sword with one option.
  dlg->ShowBuffer();
  WhenModal<CDlgItemList>([](CDlgItemList* d) {
    d->m_pSearch->setText("Long");
    d->m_pFind->click();
    // Searching for "Long" puts the +3 sword in row 0, as the buffer line checked below confirms.
    d->m_pList->setCurrentItem(d->m_pList->topLevelItem(0));
    WhenModal<CDlgItemOption>([](CDlgItemOption* o) {
      o->m_pOffered->setCurrentItem(o->m_pOffered->topLevelItem(0));
      o->m_pInsert->click();
      o->m_pCreate->click();
    });
    d->m_pNext->click();
  });
  dlg->m_pCreate->click();
  ASSERT_EQ(dlg->m_pList->count(), 1);
  EXPECT_EQ(dlg->m_pList->item(0)->text(), "+3 Long Sword");

  // Into the working character's inventory, shown by an inventory page.
  CHARDATA& chr = *reinterpret_cast<CHARDATA*>(state.CharacterRecord());
  InitBlankCharacter(&chr);
  // The name matters: the server's log must say for which character the item was made.
  std::strcpy(chr.name, "Knight01");
  CPageInvenData page(nullptr, state.Tables(), &state.ColorStrings(), prompt);
  page.Logic().SetSlots(chr.items, sizeof chr.items);
  // The frame's buffer is the current one, so this area appears in its place chooser beside those
  // of the frame's own pages.
  ASSERT_EQ(page.Logic().RegisterArea("Inventory", &chr.items[kCharInventoryFirstSlot], kCharInventorySlots * 64), 1);
  page.Logic().ShowItems();
  dlg->m_pList->item(0)->setSelected(true);
  WhenModal<CDlgSelectPlace>([](CDlgSelectPlace* d) {
    // The account page's "Common" stash is open as well.
    ASSERT_GE(d->Places()->findText("Common"), 0);
    // And the character page's places: the page is made with the frame,
    // before any login, and registers them then.
    ASSERT_GE(d->Places()->findText("Stash"), 0);
    // Chosen by its text, because other pages have registered places too and the position is not
    // fixed.
    d->Places()->setCurrentIndex(d->Places()->findText("Inventory"));
    d->accept();
  });
  // Copy, unlike Move, leaves the item in the buffer, so it is still there to be saved.
  dlg->m_pCopy->click();
  const ITEMDATA& placed = chr.items[kCharInventoryFirstSlot];
  EXPECT_EQ(placed.id, ItemTestTables::kPlus3Sword) << prompt.LastMessage();
  // "No Serial" is not set here, so the item's number comes from the operators' server.
  EXPECT_EQ(placed.serial_count, 0xFF000000u) << "the server's first serial";
  EXPECT_GT(placed.serial_time, 1700000000u);
  EXPECT_EQ(page.m_pList->topLevelItemCount(), 1);
  EXPECT_NE(ops.Server().GetLog().find("Create Item: 2105"), std::string::npos);
  EXPECT_NE(ops.Server().GetLog().find("Chr: Knight01"), std::string::npos);

  // Save and load.
  prompt.files.push_back(work.File("made.ixl"));
  dlg->m_pSave->click();
  EXPECT_EQ(prompt.LastMessage(), "Saved 1 items.");
  prompt.files.push_back(work.File("made.ixl"));
  dlg->m_pLoad->click();
  // Loading adds to the buffer instead of replacing it: the item already there plus the one from
  // the file make two.
  ASSERT_EQ(dlg->m_pList->count(), 2);
  EXPECT_EQ(dlg->Buffer().ItemAt(1)->option_id[0], dlg->Buffer().ItemAt(0)->option_id[0]);
  // Withdraws the page's area while the buffer still exists, since the page outlives the frame
  // that is destroyed next.
  page.Logic().RemoveAreas();

  // The buffer goes with the frame.
  mainFrame.reset();
  EXPECT_EQ(ItemBufferWindow(), nullptr);
  EXPECT_EQ(GetItemBuffer(), nullptr);
}
