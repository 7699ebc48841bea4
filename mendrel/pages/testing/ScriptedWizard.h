// The item creation wizard's dialogs answered by a script: each dialog's run
// takes the next step of its queue, which may act on the dialog's logic as a
// person would and returns how the dialog ends. An empty queue cancels.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "mendrel/pages/ItemWizard.h"

namespace mendrel::pages::testing {

class ScriptedWizard : public IItemWizardDialogs {
 public:
  std::deque<std::function<int(CItemPicker&)>> picker;
  std::deque<std::function<int(CItemOptions&)>> options;
  std::deque<std::function<int(CGrowthOptions&)>> growth;
  std::deque<std::function<int(CInputNumber&)>> amount;
  std::vector<std::string> runs;  // "picker", "options", "growth", "amount" in order

  int RunPicker(CItemPicker& p) override {
    p.Open();
    return Take("picker", picker, p);
  }
  int RunOptions(CItemOptions& o) override {
    o.Open();
    return Take("options", options, o);
  }
  int RunGrowth(CGrowthOptions& g) override {
    g.Open();
    return Take("growth", growth, g);
  }
  int RunAmount(CInputNumber& a) override { return Take("amount", amount, a); }

  // Picks the row of a base item id in the picker (searching by id) and ends with Next.
  static std::function<int(CItemPicker&)> PickNext(int id) {
    return [id](CItemPicker& p) {
      p.SetMode(CItemPicker::BY_ID);
      p.SetSearchText(std::to_string(id));
      p.Find();
      p.SelectRow(0);
      return p.Next(p.Rows().empty() ? -1 : 0);
    };
  }
  static int Cancel() { return WIZARD_CANCEL; }

 private:
  template <typename D>
  int Take(const char* name, std::deque<std::function<int(D&)>>& q, D& d) {
    runs.push_back(name);
    if (q.empty()) return WIZARD_CANCEL;
    auto step = q.front();
    q.pop_front();
    return step(d);
  }
};

}  // namespace mendrel::pages::testing
