// Undo manager: records transactions that change its scope as stack items
// (insertions and deletions as ID ranges) and reverts or reapplies them.
#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "ydoc/internal.h"

namespace ydoc {

namespace detail {

// One undo step: undo deletes what lies in insertions and recreates what lies in deletions. Both
// are clock ranges and not item pointers, so a step can still be looked up after its items have
// been split.
struct StackItem {
  DeleteSet insertions;
  DeleteSet deletions;
};

struct UndoState {
  DocState* doc = nullptr;
  std::vector<Type*> scope;
  std::vector<Origin> tracked;
  std::uint64_t capture_timeout = 500;
  std::function<std::uint64_t()> clock;
  std::vector<StackItem> undo_stack;
  std::vector<StackItem> redo_stack;
  // pop_stack_item sets one of these two flags just around commit_txn, so that
  // undo_after_transaction can tell an undo or redo from an ordinary edit.
  bool undoing = false;
  bool redoing = false;
  bool have_current = false;  // a popped stack item changed something
  // Zero means that the next change starts a stack item of its own.
  std::uint64_t last_change = 0;

  bool in_scope(const Item* item) const {
    for (Type* t : scope)
      if (is_parent_of(t, item)) return true;
    return false;
  }
  bool tracks(const TxnOrigin& o) const {
    // A transaction begun by pop_stack_item carries the state of its manager. A manager accepts
    // its own and refuses those of others, whatever tags it tracks.
    if (o.undo) return o.undo == this;
    return std::find(tracked.begin(), tracked.end(), o.tag) != tracked.end();
  }
};

namespace {

std::uint64_t wall_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Runs f in the open transaction, or in one of its own.
template <class F>
void with_txn(DocState& doc, F&& f) {
  if (doc.current) {
    f(*doc.current);
    return;
  }
  auto t = begin_txn(doc, TxnOrigin{}, true);
  doc.current = t.get();
  f(*t);
  doc.current = nullptr;
  commit_txn(doc, std::move(t));
}

// Takes back the keep mark that undo_after_transaction set on the deleted items, once no step will
// need to restore them.
void release_stack_item(UndoState& um, Txn& t, const StackItem& s) {
  iterate_deleted_structs(t, s.deletions, [&](Item* item) {
    if (item->kind == StructKind::item && um.in_scope(item)) keep_item(item, false);
  });
}

void clear_stacks(UndoState& um, Txn& t, bool undo, bool redo) {
  if (undo) {
    // The marks are released first, since the ranges in the stack are the means of finding the
    // items.
    for (auto& s : um.undo_stack) release_stack_item(um, t, s);
    um.undo_stack.clear();
  }
  if (redo) {
    for (auto& s : um.redo_stack) release_stack_item(um, t, s);
    um.redo_stack.clear();
  }
}

struct Redone {
  Item* item;
  std::uint64_t diff;
};

// Follows the redone links from id to the newest copy, carrying the offset inside the item along.
// If id has clock 12 in an item starting at 10, diff is 2; if that item was redone as clock 40,
// the next lookup goes to clock 42.
Redone follow_redone(StructStore& store, ID id) {
  ID next = id;
  std::uint64_t diff = 0;
  Item* item = nullptr;
  std::optional<ID> n;
  do {
    if (diff > 0) next = ID{next.client, next.clock + diff};
    item = get_item(store, next);
    diff = next.clock - item->id.clock;
    n = item->redone;
    if (n) next = *n;
  } while (n && item->kind == StructKind::item);
  return {item, diff};
}

bool deleted_by_stack(const std::vector<StackItem>& stack, const ID& id) {
  for (auto& s : stack)
    if (s.deletions.contains(id)) return true;
  return false;
}

// Keeps the order in which items were found, while the set rejects duplicates and answers whether
// a parent is due to be restored in the same step.
struct RedoSet {
  std::vector<Item*> order;
  std::unordered_set<Item*> set;
  void add(Item* i) {
    if (set.insert(i).second) order.push_back(i);
  }
  bool has(Item* i) const { return set.count(i) > 0; }
};

// Restores a deleted item by integrating a copy under a new ID; the old item stays deleted and
// links to the copy. Returns null if the parent cannot be restored or a map entry has since been
// overwritten.
Item* redo_item(Txn& t, Item* item, RedoSet& redo_items, const DeleteSet& items_to_delete, UndoState& um) {
  DocState& doc = *t.doc;
  // The item may already have been restored, for instance by the recursion from one of its
  // children, and must not be copied twice.
  if (item->redone) return get_item_clean_start(t, *item->redone);
  Item* parent_item = item->parent ? item->parent->item : nullptr;
  Item* left = nullptr;
  Item* right = nullptr;
  // A child needs a living parent. If the deleted parent has no copy yet and is not part of this
  // step, or cannot be restored, the child is given up too.
  if (parent_item && parent_item->deleted()) {
    if (!parent_item->redone && (!redo_items.has(parent_item) || !redo_item(t, parent_item, redo_items, items_to_delete, um)))
      return nullptr;
    while (parent_item->redone) parent_item = get_item_clean_start(t, *parent_item->redone);
  }
  if (parent_item && parent_item->kind != StructKind::item) return nullptr;
  Type* parent_type = parent_item ? parent_item->content.type.get() : item->parent;
  if (!parent_type) return nullptr;
  auto parent_of = [](Item* i) { return i->parent ? i->parent->item : nullptr; };
  if (!item->parent_sub) {
    // In a list the copy goes directly before the old item. When the parent itself was recreated,
    // the old neighbours lie in the old parent, so both searches walk outwards until a neighbour,
    // or a copy of it, lies in the current one.
    left = item->left;
    right = item;
    while (left) {
      Item* trace = left;
      while (trace && parent_of(trace) != parent_item) trace = trace->redone ? get_item_clean_start(t, *trace->redone) : nullptr;
      if (trace && parent_of(trace) == parent_item) {
        left = trace;
        break;
      }
      left = left->left;
    }
    while (right) {
      Item* trace = right;
      while (trace && parent_of(trace) != parent_item) trace = trace->redone ? get_item_clean_start(t, *trace->redone) : nullptr;
      if (trace && parent_of(trace) == parent_item) {
        right = trace;
        break;
      }
      right = right->right;
    }
  } else {
    // A map entry is restored as the last of its chain, so nothing may stand to its right.
    right = nullptr;
    if (item->right) {
      left = item;
      // Entries set later are skipped when this undo step (or another stack item) removes them anyway.
      while (left && left->right &&
             (left->right->redone || items_to_delete.contains(left->right->id) ||
              deleted_by_stack(um.undo_stack, left->right->id) || deleted_by_stack(um.redo_stack, left->right->id))) {
        left = left->right;
        while (left->redone) left = get_item_clean_start(t, *left->redone);
      }
      if (left && left->right) return nullptr;  // another client changed the entry meanwhile
    } else {
      auto it = parent_type->map.find(*item->parent_sub);
      left = it == parent_type->map.end() ? nullptr : it->second;
    }
  }
  ClientId me = doc.client_id;
  // Read after the recursion for the parent, which may itself have used up clocks of the local
  // client.
  ID next{me, doc.store.state(me)};
  auto redone = std::make_unique<Item>();
  Item* r = redone.get();
  r->id = next;
  r->left = left;
  if (left) r->origin = left->last_id();
  r->right = right;
  if (right) r->right_origin = right->id;
  r->parent_kind = ParentKind::type;
  r->parent = parent_type;
  r->parent_sub = item->parent_sub;
  r->content = item->content.copy();
  r->length = r->content.length();
  // Lets follow_redone find the copy later, and stops a second copy when the item is met again.
  item->redone = next;
  keep_item(r, true);
  integrate(t, std::move(redone), 0);
  return r;
}

// Pops steps until one changes the document; steps without effect are dropped on the way. Returns
// false if the stack ran out first.
bool pop_stack_item(UndoState& um, bool undo) {
  DocState& doc = *um.doc;
  // The step needs a commit of its own, from which the opposite step is recorded, so it cannot
  // join an open transaction.
  if (doc.writer || doc.readers > 0 || doc.current) throw TransactionError("a transaction is already open");
  auto& stack = undo ? um.undo_stack : um.redo_stack;
  auto txn = begin_txn(doc, TxnOrigin{std::nullopt, &um}, true);
  Txn& t = *txn;
  doc.current = &t;
  doc.writer = true;
  while (!stack.empty() && !um.have_current) {
    StackItem s = std::move(stack.back());
    stack.pop_back();
    RedoSet to_redo;
    std::vector<Item*> to_delete;
    bool performed = false;
    iterate_deleted_structs(t, s.insertions, [&](Item* st) {
      if (st->kind != StructKind::item) return;
      // An inserted item may have been deleted and restored since. Then its newest copy has to go,
      // split first so that the part before the wanted clock survives.
      if (st->redone) {
        Redone rd = follow_redone(doc.store, st->id);
        Item* it = rd.item;
        if (rd.diff > 0) it = get_item_clean_start(t, ID{it->id.client, it->id.clock + rd.diff});
        st = it;
      }
      if (st->kind == StructKind::item && !st->deleted() && um.in_scope(st)) to_delete.push_back(st);
    });
    iterate_deleted_structs(t, s.deletions, [&](Item* st) {
      // What this step both inserted and deleted did not exist before it, so it is not restored.
      if (st->kind == StructKind::item && um.in_scope(st) && !s.insertions.contains(st->id)) to_redo.add(st);
    });
    // The call stands left of the || so that it runs for all items; the other way round, the first
    // success would skip the rest.
    for (Item* st : to_redo.order) performed = redo_item(t, st, to_redo, s.insertions, um) != nullptr || performed;
    // Runs backwards, so that within one client later items, such as children, go before the
    // earlier ones that hold them.
    for (std::size_t i = to_delete.size(); i-- > 0;) {
      delete_item(t, to_delete[i]);
      performed = true;
    }
    um.have_current = performed;
  }
  doc.current = nullptr;
  doc.writer = false;
  um.undoing = undo;
  um.redoing = !undo;
  commit_txn(doc, std::move(txn));
  um.undoing = false;
  um.redoing = false;
  bool changed = um.have_current;
  um.have_current = false;
  return changed;
}

}  // namespace

// Files a finished transaction as a step: an undo goes to the redo stack, an edit or a redo to the
// undo stack. Transactions that touch no scope type or have an untracked origin are ignored.
void undo_after_transaction(UndoState& um, Txn& t) {
  bool touches = false;
  for (Type* s : um.scope) {
    if (std::find(t.changed_parent_types.begin(), t.changed_parent_types.end(), s) != t.changed_parent_types.end()) {
      touches = true;
      break;
    }
  }
  if (!touches || !um.tracks(t.origin)) return;
  bool undoing = um.undoing;
  bool redoing = um.redoing;
  auto& stack = undoing ? um.redo_stack : um.undo_stack;
  if (undoing) {
    um.last_change = 0;
  } else if (!redoing && !um.redo_stack.empty()) {
    // Runs as a transaction of its own that commits after this one.
    auto clr = begin_txn(*t.doc, TxnOrigin{}, true);
    // A new edit makes the redo steps obsolete.
    clear_stacks(um, *clr, false, true);
    t.doc->deferred.push_back(std::move(clr));
  }
  DeleteSet insertions;
  // The clocks a client gained are its insertions: from 5 before to 9 after gives the range at 5
  // of length 4.
  for (auto& [client, end] : t.after_state) {
    Clock start = t.before(client);
    if (end > start) insertions.add(client, start, end - start);
  }
  std::uint64_t now = um.clock ? um.clock() : wall_ms();
  // Edits in quick succession share a step. With a timeout of 500 and the last change at 1000, an
  // edit at 1400 joins the step and one at 1500 starts another. Each captured edit moves
  // last_change on, so the window slides.
  if (um.last_change > 0 && now - um.last_change < um.capture_timeout && !stack.empty() && !undoing && !redoing) {
    StackItem& last = stack.back();
    last.deletions = merge_delete_sets(last.deletions, t.delete_set);
    last.insertions = merge_delete_sets(last.insertions, insertions);
  } else {
    stack.push_back(StackItem{std::move(insertions), t.delete_set});
  }
  if (!undoing && !redoing) um.last_change = now;
  // Marks the deleted items to be kept, because redo_item copies their content when the step is
  // reverted.
  iterate_deleted_structs(t, t.delete_set, [&](Item* item) {
    if (item->kind == StructKind::item && um.in_scope(item)) keep_item(item, true);
  });
}

}  // namespace detail

using namespace detail;

UndoManager::UndoManager(Doc& doc, MapRef first_scope) : UndoManager(doc, first_scope, Options{}) {}

UndoManager::UndoManager(Doc& doc, MapRef first_scope, Options options)
    : doc_(doc.state_), state_(std::make_shared<UndoState>()) {
  state_->doc = doc_.get();
  state_->capture_timeout = options.capture_timeout_ms;
  state_->clock = std::move(options.clock);
  state_->tracked = std::move(options.tracked_origins);
  add_to_scope(first_scope);
  // The list holds a plain pointer, so the destructor has to take it out again.
  doc_->undo_managers.push_back(state_.get());
}

UndoManager::~UndoManager() {
  auto& v = doc_->undo_managers;
  v.erase(std::remove(v.begin(), v.end(), state_.get()), v.end());
}

void UndoManager::add_to_scope(MapRef map) {
  if (!map.type_) return;
  if (std::find(state_->scope.begin(), state_->scope.end(), map.type_) == state_->scope.end())
    state_->scope.push_back(map.type_);
}

void UndoManager::add_tracked_origin(Origin origin) { state_->tracked.push_back(std::move(origin)); }
void UndoManager::set_clock(std::function<std::uint64_t()> clock) { state_->clock = std::move(clock); }
void UndoManager::stop_capturing() { state_->last_change = 0; }

bool UndoManager::undo() { return pop_stack_item(*state_, true); }
bool UndoManager::redo() { return pop_stack_item(*state_, false); }

bool UndoManager::can_undo() const { return !state_->undo_stack.empty(); }
bool UndoManager::can_redo() const { return !state_->redo_stack.empty(); }
std::size_t UndoManager::undo_depth() const { return state_->undo_stack.size(); }
std::size_t UndoManager::redo_depth() const { return state_->redo_stack.size(); }

void UndoManager::clear() {
  if (!can_undo() && !can_redo()) return;
  with_txn(*doc_, [&](Txn& t) { clear_stacks(*state_, t, true, true); });
}

}  // namespace ydoc
