// v1 update encoding, decoding and integration (with pending structs and
// pending deletions for updates that arrive out of order).
#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>

#include "ydoc/encoding.h"
#include "ydoc/internal.h"

namespace ydoc::detail {

namespace {

// --- decoding ---------------------------------------------------------------------

struct ClientRefs {
  std::vector<ItemPtr> refs;
  // Index of the next struct to take. The walk moves it on when it takes a struct, so a struct
  // being worked on lies at i - 1.
  std::size_t i = 0;
  bool exhausted = false;  // moved to the rest
  bool done() const { return exhausted || i >= refs.size(); }
};

struct DecodedUpdate {
  std::map<ClientId, ClientRefs> clients;
  DeleteSet ds;
};

// Bounds a struct before its length is added to the running clock. Comparing len with kMaxSafe -
// clock avoids a sum that could overflow, and the first test keeps the subtraction from going
// below zero. Refusing length zero means that no two structs of a group share a clock.
void check_clock(Clock clock, std::uint64_t len) {
  if (len == 0) throw DecodeError{Errc::malformed, "struct of length zero"};
  if (clock > kMaxSafe || len > kMaxSafe - clock) throw DecodeError{Errc::out_of_range, "clock out of range"};
}

ID read_id(Decoder& d) {
  ClientId c = d.var_uint();
  Clock k = d.var_uint();
  return ID{c, k};
}

// Reads the content that follows a struct's header; ref is the content number from the info byte.
// The field order must mirror write_content. The numbers 0 and 10 never get here, as decode_groups
// handles them as GC and skip.
Content read_content(Decoder& d, std::uint8_t ref) {
  Content c;
  c.kind = static_cast<ContentKind>(ref);
  switch (ref) {
    case 1:
      c.deleted_len = d.var_uint();
      break;
    case 2: {
      std::uint64_t n = d.var_uint();
      // Each string takes at least one byte, so a larger count cannot be right. Testing it before
      // reserve keeps a short input from asking for a huge allocation.
      if (n > d.remaining()) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
      c.json.reserve(static_cast<std::size_t>(n));
      for (std::uint64_t i = 0; i < n; ++i) c.json.push_back(d.var_string());
      break;
    }
    case 3: {
      auto b = d.var_bytes();
      c.bin.assign(b.begin(), b.end());
      break;
    }
    case 4:
      c.str = utf8_to_utf16(d.var_string());
      break;
    case 5:
      c.value = d.var_string();
      break;
    case 6:
      c.key = d.var_string();
      c.value = d.var_string();
      break;
    case 7: {
      std::uint64_t tr = d.var_uint();
      if (tr > kXmlText) throw DecodeError{Errc::malformed, "unknown type ref"};
      c.type = std::make_unique<Type>();
      c.type->type_ref = static_cast<std::uint8_t>(tr);
      // Only these two types carry a name; reading one for another type would shift everything
      // after it.
      if (tr == kXmlElement || tr == kXmlHook) c.type->name = d.var_string();
      break;
    }
    case 8: {
      std::uint64_t n = d.var_uint();
      if (n > d.remaining()) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
      c.any.reserve(static_cast<std::size_t>(n));
      for (std::uint64_t i = 0; i < n; ++i) c.any.push_back(d.any());
      break;
    }
    case 9:
      c.key = d.var_string();
      // The options value ends up as any[0], where write_content looks for it.
      c.any.push_back(d.any());
      break;
    default:
      throw DecodeError{Errc::malformed, "unknown content kind"};
  }
  return c;
}

// Structs in encoded order, grouped as encoded.
struct Groups {
  std::vector<std::pair<ClientId, std::vector<ItemPtr>>> groups;
  DeleteSet ds;  // clients in encoded order
};

// Decodes an update without touching a document. A group states only its first clock, and each
// struct starts where the one before it ended: clock 10 with lengths 3 and 2 gives structs at 10
// and 13. Skips fill gaps, so the clocks within a group are contiguous.
Groups decode_groups(std::span<const std::uint8_t> bytes) {
  Decoder d(bytes);
  Groups g;
  std::uint64_t num_clients = d.var_uint();
  if (num_clients > d.remaining()) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
  for (std::uint64_t ci = 0; ci < num_clients; ++ci) {
    std::uint64_t n = d.var_uint();
    ClientId client = d.var_uint();
    Clock clock = d.var_uint();
    if (n > d.remaining()) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
    std::vector<ItemPtr> refs;
    refs.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
      std::uint8_t info = d.u8();
      // The low five bits give the content number, the high ones say which fields follow: 0x80
      // origin, 0x40 right origin, 0x20 map key. So 0x84 is content 4, a string, with an origin.
      std::uint8_t ref = info & 0x1f;
      auto s = std::make_unique<Item>();
      s->id = ID{client, clock};
      if (ref == 0) {
        s->kind = StructKind::gc;
        s->length = d.var_uint();
      } else if (ref == 10) {
        s->kind = StructKind::skip;
        s->length = d.var_uint();
      } else {
        if (ref > 10) throw DecodeError{Errc::malformed, "unknown content kind"};
        if (info & 0x80) s->origin = read_id(d);
        if (info & 0x40) s->right_origin = read_id(d);
        // A struct with either origin leaves out its parent and key, which are later taken from
        // that neighbour. Without an origin both must be in the data.
        bool cant_copy_parent = (info & 0xc0) == 0;
        if (cant_copy_parent) {
          if (d.var_uint() == 1) {
            s->parent_kind = ParentKind::name;
            s->parent_name = d.var_string();
          } else {
            s->parent_kind = ParentKind::id;
            s->parent_id = read_id(d);
          }
          if (info & 0x20) s->parent_sub = d.var_string();
        }
        s->content = read_content(d, ref);
        s->length = s->content.length();
        // References within one client can only point backwards.
        auto backwards = [&](const std::optional<ID>& r) { return !r || r->client != client || r->clock < clock; };
        // The walk looks for missing dependencies only at other clients, so a forward reference
        // within the same client has to be refused here.
        if (!backwards(s->origin) || !backwards(s->right_origin) || !backwards(s->parent_id))
          throw DecodeError{Errc::bad_reference, "struct refers to itself or to a later struct"};
      }
      check_clock(clock, s->length);
      clock += s->length;
      refs.push_back(std::move(s));
    }
    g.groups.emplace_back(client, std::move(refs));
  }
  std::uint64_t ds_clients = d.var_uint();
  if (ds_clients > d.remaining()) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
  for (std::uint64_t i = 0; i < ds_clients; ++i) {
    ClientId client = d.var_uint();
    std::uint64_t n = d.var_uint();
    if (n > d.remaining()) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
    for (std::uint64_t k = 0; k < n; ++k) {
      Clock clock = d.var_uint();
      Clock len = d.var_uint();
      if (clock > kMaxSafe || len > kMaxSafe - clock) throw DecodeError{Errc::out_of_range, "clock out of range"};
      g.ds.add(client, clock, len);
    }
  }
  return g;
}

// Regroups the structs by client for the walk, which jumps between clients to satisfy
// dependencies. merge_updates and diff_update use decode_groups directly, since they need the
// encoded order.
DecodedUpdate decode_update(std::span<const std::uint8_t> bytes) {
  Groups g = decode_groups(bytes);
  DecodedUpdate u;
  for (auto& [client, refs] : g.groups) {
    ClientRefs cr;
    cr.refs = std::move(refs);
    u.clients[client] = std::move(cr);  // a repeated client replaces the earlier entry
  }
  u.ds = std::move(g.ds);
  return u;
}

// --- integration ------------------------------------------------------------------------

struct Rest {
  std::map<ClientId, std::vector<ItemPtr>> structs;
  // For each client, the clock its state has to pass before another attempt at the held-back
  // structs is worthwhile.
  std::vector<std::pair<ClientId, Clock>> missing;
};

// Keeps the lowest clock per client, so that the earliest possible progress triggers a retry: 12
// followed by 9 leaves 9.
void update_missing(std::vector<std::pair<ClientId, Clock>>& missing, ClientId c, Clock clock) {
  for (auto& m : missing) {
    if (m.first == c) {
      if (m.second > clock) m.second = clock;
      return;
    }
  }
  missing.emplace_back(c, clock);
}

// What the dry run knows of a struct: real or about to be integrated.
struct Probe {
  bool found = false;
  bool gc = false;
  // Only compared, never followed, so a root that does not exist yet can be represented by any
  // stable address.
  const void* parent = nullptr;  // identity of the parent type
  const std::optional<std::string>* sub = nullptr;
  const void* own_type = nullptr;  // the type this struct holds, if any
};

// Runs the traversal of yjs's integrateStructs.  Policy supplies state,
// dependency resolution and integration, so that the same walk serves as a
// dry run (validation) and as the real integration.
template <class Policy>
Rest walk(DecodedUpdate& u, Policy& p) {
  Rest rest;
  std::vector<ClientId> ids;
  for (auto& [c, r] : u.clients) ids.push_back(c);  // ascending
  // Picks the highest client ID that still has structs, dropping finished clients from the end of
  // the list.
  auto next_target = [&]() -> ClientRefs* {
    while (!ids.empty()) {
      ClientRefs& cr = u.clients[ids.back()];
      if (!cr.done()) return &cr;
      ids.pop_back();
    }
    return nullptr;
  };
  ClientRefs* cur = next_target();
  if (!cur) return rest;
  std::vector<Item*> stack;
  // Clocks as the walk sees them, fetched from the policy on first use and moved on after each
  // integration.
  std::unordered_map<ClientId, Clock> state;
  auto local_clock = [&](ClientId c) {
    auto it = state.find(c);
    if (it != state.end()) return it->second;
    Clock k = p.state(c);
    state.emplace(c, k);
    return k;
  };
  // Gives up on the structs on the stack. A client's structs must be integrated without gaps, so
  // everything after a blocked struct is held back with it. The cursor steps back by one because
  // the blocked struct has already been taken.
  auto add_stack_to_rest = [&] {
    for (Item* item : stack) {
      ClientId client = item->id.client;
      auto it = u.clients.find(client);
      if (it != u.clients.end() && !it->second.exhausted) {
        ClientRefs& cr = it->second;
        --cr.i;
        for (std::size_t k = cr.i; k < cr.refs.size(); ++k) {
          // The real run moves the struct out, while the dry run gets null and collects nothing.
          // The cursors move alike in both.
          ItemPtr s = p.take(cr.refs[k]);
          if (s) rest.structs[client].push_back(std::move(s));
        }
        cr.exhausted = true;
      }
      ids.erase(std::remove(ids.begin(), ids.end(), client), ids.end());
    }
    stack.clear();
  };
  Item* head = cur->refs[cur->i++].get();
  while (true) {
    // A skip integrates nothing. The gap it stands for shows up at the next struct, whose clock
    // then lies beyond the known state.
    if (head->kind != StructKind::skip) {
      ClientId client = head->id.client;
      Clock lc = local_clock(client);
      if (lc < head->id.clock) {
        stack.push_back(head);
        // One less than the struct's clock, as a retry needs a state greater than the recorded
        // value. With state 5 and a struct at 8 this records 7, so reaching 8 is enough.
        update_missing(rest.missing, client, head->id.clock - 1);
        add_stack_to_rest();
      } else {
        // The number of leading units already known. With state 12, a struct at 10 of length 5 has
        // offset 2 and its last three units are integrated; one of length 2 is wholly known and is
        // passed over.
        std::uint64_t offset = lc - head->id.clock;
        std::optional<ClientId> missing = p.missing(head);
        if (missing) {
          // The struct waits on the stack while the next struct of the client it depends on is
          // tried. If that client has nothing left, the dependency is not in this update and the
          // whole stack is held back.
          stack.push_back(head);
          auto it = u.clients.find(*missing);
          if (it == u.clients.end() || it->second.done()) {
            update_missing(rest.missing, *missing, p.state(*missing));
            add_stack_to_rest();
          } else {
            head = it->second.refs[it->second.i++].get();
            continue;
          }
        } else if (offset == 0 || offset < head->length) {
          Clock end = head->id.clock + head->length;  // head may be replaced during integration
          p.integrate(head, offset);
          state[client] = end;
        }
      }
    }
    // Waiting structs come before new ones. Each is checked again from the start, since it may
    // depend on a further client.
    if (!stack.empty()) {
      head = stack.back();
      stack.pop_back();
    } else if (cur && !cur->done()) {
      head = cur->refs[cur->i++].get();
    } else {
      cur = next_target();
      if (!cur) break;
      head = cur->refs[cur->i++].get();
    }
  }
  return rest;
}

// Thrown by the dry run alone. apply_decoded turns it into an error for a new update and drops the
// structs of a retried one.
struct BadUpdate {
  const char* what;
};

// Dry run: follows the walk against the store plus the structs it would have
// integrated, and rejects references that integration could not honour.
struct DryRun {
  Txn& t;
  DecodedUpdate& u;
  std::unordered_map<ClientId, Clock> vstate;
  std::unordered_map<const Item*, Probe> info;  // virtually integrated structs
  std::map<std::string, int, std::less<>> new_roots;

  // The state as it would be after the virtual integrations, falling back on the store for clients
  // not yet reached.
  Clock state(ClientId c) {
    auto it = vstate.find(c);
    return it != vstate.end() ? it->second : t.doc->store.state(c);
  }
  // Leaves the struct in the update, where the real run will need it.
  ItemPtr take(ItemPtr& p) { return nullptr; }

  // Binary search among the update's structs, which decode_groups left in ascending clock order.
  // The struct before the first one past the clock is the candidate: with structs at 10 and 13,
  // clock 14 leads to the one at 13, provided its length reaches that far.
  const Item* find_virtual(const ID& id) {
    auto it = u.clients.find(id.client);
    if (it == u.clients.end()) return nullptr;
    auto& refs = it->second.refs;
    auto pos = std::upper_bound(refs.begin(), refs.end(), id.clock,
                                [](Clock k, const ItemPtr& s) { return k < s->id.clock; });
    if (pos == refs.begin()) return nullptr;
    const Item* s = (pos - 1)->get();
    return id.clock < s->id.clock + s->length ? s : nullptr;
  }

  // Describes the struct holding id, from the store if its clock is known there, else from the
  // virtually integrated ones. A struct that is in the update but has not had its turn counts as
  // not found.
  Probe probe(const ID& id) {
    Probe pr;
    if (id.clock < t.doc->store.state(id.client)) {
      const Item* s = get_item(t.doc->store, id);
      pr.found = true;
      pr.gc = s->kind != StructKind::item;
      if (!pr.gc) {
        pr.parent = s->parent;
        pr.sub = &s->parent_sub;
        if (s->content.kind == ContentKind::type) pr.own_type = s->content.type.get();
      }
      return pr;
    }
    const Item* s = find_virtual(id);
    if (!s) return pr;
    auto it = info.find(s);
    if (it == info.end()) return pr;
    return it->second;
  }

  // Identifies a root by address without creating it in the document. Map nodes do not move, so
  // the same new name yields the same address each time.
  const void* root_identity(const std::string& name) {
    auto it = t.doc->root_index.find(name);
    if (it != t.doc->root_index.end()) return it->second;
    return &*new_roots.emplace(name, 0).first;
  }

  // Tests in the same order as RealRun::missing, so that both walks visit the structs in the same
  // sequence. References within one client need no test: they point backwards, and the walk lets
  // no gap pass.
  std::optional<ClientId> missing(Item* s) {
    if (s->origin && s->origin->client != s->id.client && s->origin->clock >= state(s->origin->client))
      return s->origin->client;
    if (s->right_origin && s->right_origin->client != s->id.client && s->right_origin->clock >= state(s->right_origin->client))
      return s->right_origin->client;
    if (s->parent_id && s->parent_id->client != s->id.client && s->parent_id->clock >= state(s->parent_id->client))
      return s->parent_id->client;
    return std::nullopt;
  }

  // Works out which parent and key the struct would get, by the rules of RealRun::missing, and
  // throws where they contradict the references. Nothing in the document changes.
  void integrate(Item* s, std::uint64_t offset) {
    Probe me;
    me.found = true;
    if (s->kind == StructKind::gc) {
      me.gc = true;
    } else {
      Probe left, right;
      if (s->origin) {
        left = probe(*s->origin);
        if (!left.found) throw BadUpdate{"origin not found"};
      }
      if (s->right_origin) {
        right = probe(*s->right_origin);
        if (!right.found) throw BadUpdate{"right origin not found"};
      }
      const void* parent = nullptr;
      const std::optional<std::string>* sub = &s->parent_sub;
      bool gc = false;
      // Next to a collected struct there is no parent left to learn, so this one counts as
      // collected too.
      if ((s->origin && left.gc) || (s->right_origin && right.gc)) {
        gc = true;
      } else if (s->parent_kind == ParentKind::none) {
        // The left neighbour takes precedence over the right one, as in the real run.
        if (s->origin) {
          parent = left.parent;
          sub = left.sub;
        } else {
          parent = right.parent;
          sub = right.sub;
        }
      } else if (s->parent_kind == ParentKind::id) {
        Probe pi = probe(*s->parent_id);
        if (!pi.found) throw BadUpdate{"parent not found"};
        if (pi.gc || !pi.own_type) {
          gc = true;  // a collected parent (or one that holds no type) leaves nothing to integrate into
        } else {
          parent = pi.own_type;
        }
      } else {
        parent = root_identity(s->parent_name);
      }
      if (!gc) {
        if (!parent) throw BadUpdate{"struct without parent"};
        auto same_sub = [](const std::optional<std::string>* a, const std::optional<std::string>* b) {
          return (a ? *a : std::nullopt) == (b ? *b : std::nullopt);
        };
        // Both neighbours must belong to the same list or the same map key, as the struct is to be
        // placed between them.
        if (s->right_origin && (right.parent != parent || !same_sub(right.sub, sub)))
          throw BadUpdate{"right origin lies in another parent"};
        // Part of the struct is already known, so the rest continues an existing one. With a
        // struct at 10 and offset 2, the unit at clock 11 must have the same parent and key.
        if (offset > 0) {
          Probe prev = probe(ID{s->id.client, s->id.clock + offset - 1});
          if (!prev.found || prev.gc || prev.parent != parent || !same_sub(prev.sub, sub))
            throw BadUpdate{"overlapping struct changes its parent"};
        }
        me.parent = parent;
        me.sub = sub;
        if (s->content.kind == ContentKind::type) me.own_type = s->content.type.get();
      } else {
        me.gc = true;
      }
    }
    // Recorded so that later structs of the update can refer to this one.
    info[s] = me;
    vstate[s->id.client] = s->id.clock + s->length;
  }
};

struct RealRun {
  Txn& t;
  DecodedUpdate& u;
  // Leads from the plain pointer used by the walk back to the slot that owns the struct.
  std::unordered_map<const Item*, ItemPtr*> owner;

  Clock state(ClientId c) { return t.doc->store.state(c); }
  ItemPtr take(ItemPtr& p) { return std::move(p); }

  // Does more than its counterpart in the dry run: once no dependency is missing, it turns the
  // struct's IDs into pointers to left, right and parent. The returns must come first, as the
  // lookups need the referenced structs in the store.
  std::optional<ClientId> missing(Item* s) {
    StructStore& store = t.doc->store;
    if (s->origin && s->origin->client != s->id.client && s->origin->clock >= store.state(s->origin->client))
      return s->origin->client;
    if (s->right_origin && s->right_origin->client != s->id.client && s->right_origin->clock >= store.state(s->right_origin->client))
      return s->right_origin->client;
    if (s->parent_id && s->parent_id->client != s->id.client && s->parent_id->clock >= store.state(s->parent_id->client))
      return s->parent_id->client;
    if (s->kind != StructKind::item) return std::nullopt;
    if (s->origin) {
      // The origin may lie in the middle of an item, which is then split so that left ends exactly
      // there.
      s->left = get_item_clean_end(t, *s->origin);
      s->origin = s->left->last_id();
    }
    if (s->right_origin) {
      s->right = get_item_clean_start(t, *s->right_origin);
      s->right_origin = s->right->id;
    }
    bool left_gc = s->left && s->left->kind != StructKind::item;
    bool right_gc = s->right && s->right->kind != StructKind::item;
    if (left_gc || right_gc) {
      // No parent can be taken from a collected neighbour, so it stays null; this is the case the
      // dry run counts as collected.
      s->parent_kind = ParentKind::none;
      s->parent = nullptr;
    } else if (s->parent_kind == ParentKind::none) {
      Item* from = s->left ? s->left : s->right;
      if (from) {
        s->parent_kind = ParentKind::type;
        s->parent = from->parent;
        s->parent_sub = from->parent_sub;
      }
    } else if (s->parent_kind == ParentKind::id) {
      Item* pi = get_item(store, *s->parent_id);
      if (pi->kind != StructKind::item) {
        s->parent_kind = ParentKind::none;
      } else {
        s->parent_kind = ParentKind::type;
        // This is null if the item holds no type, another case that the dry run counts as
        // collected.
        s->parent = pi->content.type.get();
      }
    } else if (s->parent_kind == ParentKind::name) {
      s->parent_kind = ParentKind::type;
      s->parent = t.doc->root(s->parent_name);
    }
    return std::nullopt;
  }

  void integrate(Item* s, std::uint64_t offset) {
    // Filled on the first call. The addresses of the slots stay valid because the vectors are not
    // resized during the walk; slots already emptied into the rest are left out.
    if (owner.empty()) {
      for (auto& [c, cr] : u.clients)
        for (auto& p : cr.refs)
          if (p) owner.emplace(p.get(), &p);
    }
    auto it = owner.find(s);
    if (it == owner.end() || !*it->second) return;
    ItemPtr owned = std::move(*it->second);
    detail::integrate(t, std::move(owned), offset);
  }
};

// Deletes what the delete set names; returns what lies beyond the known state.
DeleteSet apply_delete_set(Txn& t, const DeleteSet& ds) {
  DeleteSet unapplied;
  StructStore& store = t.doc->store;
  for (auto& [client, dels] : ds.clients) {
    Clock state = store.state(client);
    for (const DeleteItem& d : dels) {
      Clock clock = d.clock;
      Clock end = d.clock + d.len;
      if (clock < state) {
        // A range can reach past the known state. With state 12 and the range from 10 to 15,
        // clocks 10 and 11 are deleted now and the three from 12 on are returned.
        if (state < end) unapplied.add(client, state, end - state);
        auto& structs = *store.find(client);
        std::size_t index = find_index(structs, clock);
        Item* s = structs[index].get();
        // The range may begin inside a struct. Splitting keeps the units before it alive, and the
        // index moves on to the right half.
        if (!s->deleted() && s->id.clock < clock) {
          split_item(t, s, clock - s->id.clock);
          ++index;
        }
        while (index < structs.size()) {
          s = structs[index++].get();
          if (s->id.clock < end) {
            if (!s->deleted()) {
              // Likewise at the end: after the split s is the left half, so the units past the
              // range survive.
              if (end < s->id.clock + s->length) split_item(t, s, end - s->id.clock);
              delete_item(t, s);
            }
          } else {
            break;
          }
        }
      } else {
        unapplied.add(client, clock, end - clock);
      }
    }
  }
  return unapplied;
}

void write_struct(Encoder& e, const Item& s, std::uint64_t offset);
Bytes merge_updates(const std::vector<Bytes>& updates);
Bytes encode_rest(const Rest& rest);

void sort_clients_desc(DeleteSet& ds) {
  std::stable_sort(ds.clients.begin(), ds.clients.end(), [](auto& a, auto& b) { return a.first > b.first; });
}

// Checks the update in a dry run, integrates it, stores what is stuck, applies the deletions and
// finally retries older pending structs. As the dry run makes no changes, an update with a bad
// reference is refused before anything is integrated.
void apply_decoded(Txn& t, DecodedUpdate u, bool top_level) {
  DocState& doc = *t.doc;
  {
    DryRun dry{t, u, {}, {}, {}};
    try {
      walk(u, dry);
    } catch (const BadUpdate& e) {
      if (top_level) throw DecodeError{Errc::bad_reference, e.what};
      return;  // retried pending structs that cannot integrate are dropped
    }
    // The dry run moved the cursors, so they are reset for the second walk. The structs themselves
    // are still in place.
    for (auto& [c, cr] : u.clients) {
      cr.i = 0;
      cr.exhausted = false;
    }
  }
  RealRun real{t, u, {}};
  Rest rest = walk(u, real);
  bool retry = false;
  if (doc.pending) {
    // Progress at one of the awaited clients is enough to try the pending structs again.
    for (auto& [c, k] : doc.pending->missing) {
      if (k < doc.store.state(c)) {
        retry = true;
        break;
      }
    }
    if (!rest.structs.empty()) {
      for (auto& [c, k] : rest.missing) update_missing(doc.pending->missing, c, k);
      // New leftovers are merged with the older ones, so that a single pending update is kept.
      doc.pending->update = merge_updates({doc.pending->update, encode_rest(rest)});
    }
  } else if (!rest.structs.empty()) {
    doc.pending.emplace();
    doc.pending->missing = rest.missing;
    doc.pending->update = encode_rest(rest);
  }
  // Comes after the structs, so that deletions also reach items that arrived in this very update.
  DeleteSet ds_rest = apply_delete_set(t, u.ds);
  sort_clients_desc(ds_rest);
  if (doc.pending_ds) {
    // Older waiting deletions are tried again with each update, as the structs they name may be
    // there by now.
    DeleteSet ds_rest2 = apply_delete_set(t, *doc.pending_ds);
    sort_clients_desc(ds_rest2);
    if (!ds_rest.empty() && !ds_rest2.empty()) {
      DeleteSet merged = merge_delete_sets(ds_rest, ds_rest2);
      sort_clients_desc(merged);
      doc.pending_ds = std::move(merged);
    } else if (!ds_rest.empty()) {
      doc.pending_ds = std::move(ds_rest);
    } else if (!ds_rest2.empty()) {
      doc.pending_ds = std::move(ds_rest2);
    } else {
      doc.pending_ds.reset();
    }
  } else if (!ds_rest.empty()) {
    doc.pending_ds = std::move(ds_rest);
  }
  if (retry) {
    // Pending is emptied before the recursion, so the nested call starts afresh and stores again
    // whatever is still stuck. It also goes through the waiting deletions once more, which may now
    // match structs it has just integrated.
    Bytes update = std::move(doc.pending->update);
    doc.pending.reset();
    apply_decoded(t, decode_update(update), false);
  }
}

// --- encoding ------------------------------------------------------------------------------

void write_content(Encoder& e, const Content& c, std::uint64_t offset) {
  // The offset drops leading units the receiver already has. It applies to deleted, json, string
  // and any content; the other kinds are written whole.
  switch (c.kind) {
    case ContentKind::deleted: e.var_uint(c.deleted_len - offset); break;
    case ContentKind::json:
      e.var_uint(c.json.size() - offset);
      for (std::size_t i = offset; i < c.json.size(); ++i) e.var_string(c.json[i]);
      break;
    case ContentKind::binary: e.var_bytes(c.bin); break;
    // The offset counts UTF-16 units, so the text is cut before it is converted. With offset 1,
    // "éa" leaves "a", although the first letter takes two bytes in UTF-8.
    case ContentKind::string: e.var_string(utf16_to_utf8(std::u16string_view(c.str).substr(offset))); break;
    case ContentKind::embed: e.var_string(c.value); break;
    case ContentKind::format:
      e.var_string(c.key);
      e.var_string(c.value);
      break;
    case ContentKind::type:
      e.var_uint(c.type->type_ref);
      if (c.type->type_ref == kXmlElement || c.type->type_ref == kXmlHook) e.var_string(c.type->name);
      break;
    case ContentKind::any:
      e.var_uint(c.any.size() - offset);
      for (std::size_t i = offset; i < c.any.size(); ++i) e.any(c.any[i]);
      break;
    case ContentKind::doc: {
      e.var_string(c.key);
      // Options as a sub-document writes them back: gc, autoLoad, meta.
      Any opts;
      opts.tag = Any::Tag::object;
      const Any* given = c.any.empty() ? nullptr : &c.any[0];
      auto field = [&](const char* k) -> const Any* {
        if (!given || given->tag != Any::Tag::object) return nullptr;
        for (auto& kv : given->obj)
          if (kv.first == k) return &kv.second;
        return nullptr;
      };
      // Truth as in JavaScript: undefined, null, false, zero, NaN and the empty string count as
      // false. NaN is caught by comparing the number with itself.
      auto truthy = [](const Any* a) {
        if (!a) return false;
        switch (a->tag) {
          case Any::Tag::undefined:
          case Any::Tag::null: return false;
          case Any::Tag::boolean: return a->b;
          case Any::Tag::number: return a->num != 0 && a->num == a->num;
          case Any::Tag::bigint: return a->big != 0;
          case Any::Tag::string: return !a->str.empty();
          default: return true;
        }
      };
      const Any* gc = field("gc");
      // Written only if it was given and is falsy; a missing or truthy value is left out.
      if (gc && gc->tag != Any::Tag::undefined && !truthy(gc)) {
        Any f;
        f.tag = Any::Tag::boolean;
        opts.obj.emplace_back("gc", f);
      }
      if (truthy(field("autoLoad"))) {
        Any t;
        t.tag = Any::Tag::boolean;
        t.b = true;
        opts.obj.emplace_back("autoLoad", t);
      }
      const Any* meta = field("meta");
      if (meta && meta->tag != Any::Tag::undefined && meta->tag != Any::Tag::null) opts.obj.emplace_back("meta", *meta);
      e.any(opts);
      break;
    }
    default: break;
  }
}

void write_struct(Encoder& e, const Item& s, std::uint64_t offset) {
  if (s.kind == StructKind::gc) {
    e.u8(0);
    e.var_uint(s.length - offset);
    return;
  }
  if (s.kind == StructKind::skip) {
    e.u8(10);
    e.var_uint(s.length - offset);
    return;
  }
  // A struct cut at the front follows the unit just before the cut. One at clock 10 written with
  // offset 2 names clock 11 as its origin in place of its own.
  std::optional<ID> origin = offset > 0 ? std::optional<ID>(ID{s.id.client, s.id.clock + offset - 1}) : s.origin;
  std::uint8_t info = static_cast<std::uint8_t>(s.content.kind) & 0x1f;
  if (origin) info |= 0x80;
  if (s.right_origin) info |= 0x40;
  // This bit is set even if an origin keeps the key from being written. decode_groups looks at it
  // only when neither origin bit is set, so both sides agree.
  if (s.parent_sub) info |= 0x20;
  e.u8(info);
  if (origin) {
    e.var_uint(origin->client);
    e.var_uint(origin->clock);
  }
  if (s.right_origin) {
    e.var_uint(s.right_origin->client);
    e.var_uint(s.right_origin->clock);
  }
  if (!origin && !s.right_origin) {
    // An integrated item has its parent pointer, and a type without an item is a root, written by
    // name. Structs that were decoded but not integrated have no pointer and fall back on the
    // parent name or ID they were read with.
    const Type* p = s.parent;
    if (p && p->item == nullptr) {
      e.var_uint(1);
      e.var_string(p->name);
    } else if (p) {
      e.var_uint(0);
      e.var_uint(p->item->id.client);
      e.var_uint(p->item->id.clock);
    } else if (s.parent_kind == ParentKind::name) {
      e.var_uint(1);
      e.var_string(s.parent_name);
    } else if (s.parent_id) {
      e.var_uint(0);
      e.var_uint(s.parent_id->client);
      e.var_uint(s.parent_id->clock);
    }
    if (s.parent_sub) e.var_string(*s.parent_sub);
  }
  write_content(e, s.content, offset);
}

void write_delete_set(Encoder& e, const DeleteSet& ds) {
  // Sorts pointers, so the caller's set keeps its order and no ranges are copied.
  std::vector<const std::pair<ClientId, std::vector<DeleteItem>>*> order;
  for (auto& c : ds.clients) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->first > b->first; });
  e.var_uint(order.size());
  for (auto* c : order) {
    e.var_uint(c->first);
    e.var_uint(c->second.size());
    for (auto& d : c->second) {
      e.var_uint(d.clock);
      e.var_uint(d.len);
    }
  }
}

// Groups consecutive structs of one client, as yjs's lazy struct writer does.
class LazyWriter {
 public:
  // Appends to the current group, or starts a new one when the client changes. Only the first
  // clock of a group is written, so callers must pass a client's structs without gaps and fill
  // holes with skips.
  void write(const Item& s, std::uint64_t offset) {
    if (written_ > 0 && client_ != s.id.client) flush();
    if (written_ == 0) {
      client_ = s.id.client;
      cur_.var_uint(s.id.client);
      cur_.var_uint(s.id.clock + offset);
    }
    write_struct(cur_, s, offset);
    ++written_;
  }
  Bytes finish(const DeleteSet& ds) {
    flush();
    Encoder e;
    // The counts precede the data in the format but are known only at the end, which is why the
    // groups are buffered as parts.
    e.var_uint(parts_.size());
    for (auto& [n, b] : parts_) {
      e.var_uint(n);
      e.buf.insert(e.buf.end(), b.begin(), b.end());
    }
    write_delete_set(e, ds);
    return std::move(e.buf);
  }

 private:
  void flush() {
    // Without this test, an empty writer would produce a group with no structs.
    if (written_ == 0) return;
    parts_.emplace_back(written_, std::move(cur_.buf));
    cur_.buf.clear();
    written_ = 0;
  }
  Encoder cur_;
  std::uint64_t written_ = 0;
  ClientId client_ = 0;
  std::vector<std::pair<std::uint64_t, Bytes>> parts_;
};

// Reads the structs of a decoded update one by one, optionally passing over skips.
struct LazyReader {
  Groups* g;
  bool filter_skips;
  std::size_t group = 0, index = 0;
  Item* curr = nullptr;

  LazyReader(Groups* groups, bool filter) : g(groups), filter_skips(filter) {
    // The largest value wraps to 0 at the first ++index, so next() can also fetch the first
    // struct.
    index = static_cast<std::size_t>(-1);
    next();
  }
  Item* next() {
    do {
      ++index;
      // A loop and not a single test, so that empty groups are passed over as well.
      while (group < g->groups.size() && index >= g->groups[group].second.size()) {
        ++group;
        index = 0;
      }
      curr = group < g->groups.size() ? g->groups[group].second[index].get() : nullptr;
    } while (filter_skips && curr && curr->kind == StructKind::skip);
    return curr;
  }
};

ItemPtr make_filler(StructKind kind, ID id, std::uint64_t len) {
  auto s = std::make_unique<Item>();
  s->kind = kind;
  s->id = id;
  s->length = len;
  return s;
}

// The part of a decoded struct from diff on (the left part keeps the rest).
ItemPtr slice_struct(Item& left, std::uint64_t diff) {
  if (left.kind != StructKind::item) return make_filler(left.kind, ID{left.id.client, left.id.clock + diff}, left.length - diff);
  auto r = std::make_unique<Item>();
  r->id = ID{left.id.client, left.id.clock + diff};
  // The right part follows the last unit of the left one: cutting a struct at clock 10 by 4 gives
  // a part at 14 whose origin is 13.
  r->origin = ID{left.id.client, left.id.clock + diff - 1};
  r->right_origin = left.right_origin;
  r->parent_kind = left.parent_kind;
  r->parent_name = left.parent_name;
  r->parent_id = left.parent_id;
  r->parent_sub = left.parent_sub;
  // Taken last from the content, as splice leaves the first diff units in the left part; its
  // length is then set to match.
  r->content = left.content.splice(diff);
  r->length = r->content.length();
  left.length = diff;
  return r;
}

// Decoded items never merge here (their right neighbours are unknown); GC and skips do.
bool merge_filler(Item& left, const Item& right) {
  if (left.kind == StructKind::item || left.kind != right.kind) return false;
  left.length += right.length;
  return true;
}

// Merges updates into one, following yjs's mergeUpdates.
Bytes merge_updates(const std::vector<Bytes>& updates) {
  // A single update is handed back unchanged and without being decoded.
  if (updates.size() == 1) return updates[0];
  std::vector<Groups> decoded;
  decoded.reserve(updates.size());
  for (auto& u : updates) decoded.push_back(decode_groups(u));
  std::vector<LazyReader> readers;
  // The readers point into decoded, and live points into readers. Each vector is therefore
  // complete before addresses into it are taken.
  for (auto& g : decoded) readers.emplace_back(&g, true);
  std::vector<LazyReader*> live;
  for (auto& r : readers) live.push_back(&r);
  // Gives cut parts and skips an owner until the end, since cw may point to them for several
  // rounds. Growth of the vector moves the pointers, not the structs.
  std::vector<ItemPtr> arena;  // structs made while merging
  Item* cw = nullptr;          // struct waiting to be written (offset is always 0 here)
  LazyWriter w;
  auto end_of = [](const Item* s) { return s->id.clock + s->length; };
  while (true) {
    // Each round drops finished readers and sorts the others by highest client, then lowest clock,
    // so that live[0] holds the struct to look at next.
    live.erase(std::remove_if(live.begin(), live.end(), [](LazyReader* r) { return r->curr == nullptr; }), live.end());
    std::stable_sort(live.begin(), live.end(), [](LazyReader* a, LazyReader* b) {
      const Item* x = a->curr;
      const Item* y = b->curr;
      if (x->id.client == y->id.client) {
        if (x->id.clock == y->id.clock) {
          if (x->kind == y->kind) return false;
          return y->kind == StructKind::skip;  // non-skip first
        }
        return x->id.clock < y->id.clock;
      }
      return x->id.client > y->id.client;
    });
    if (live.empty()) break;
    LazyReader* cd = live[0];
    ClientId first_client = cd->curr->id.client;
    if (cw) {
      Item* curr = cd->curr;
      bool iterated = false;
      // Passes over structs that cw already covers. If cw ends at 15, a struct at 12 of length 3
      // adds nothing.
      while (curr && end_of(curr) <= end_of(cw) && curr->id.client >= cw->id.client) {
        curr = cd->next();
        iterated = true;
      }
      // Having moved on, this reader may no longer hold the first struct, so the readers are
      // sorted again. A reader that did not move goes on, which keeps the loop from standing
      // still.
      if (!curr || curr->id.client != first_client || (iterated && curr->id.clock > end_of(cw))) continue;
      if (first_client != cw->id.client) {
        w.write(*cw, 0);
        cw = curr;
        cd->next();
      } else if (end_of(cw) < curr->id.clock) {
        if (cw->kind == StructKind::skip) {
          cw->length = curr->id.clock + curr->length - cw->id.clock;
        } else {
          w.write(*cw, 0);
          // The hole becomes a skip: if cw ends at 15 and the next struct starts at 18, it gets
          // clock 15 and length 3. The loop at the end of the round then finds the struct directly
          // adjoining.
          std::uint64_t diff = curr->id.clock - end_of(cw);
          arena.push_back(make_filler(StructKind::skip, ID{first_client, end_of(cw)}, diff));
          cw = arena.back().get();
        }
      } else {
        // The overlap between the two. If cw ends at 15, a struct at 12 of length 5 has an overlap
        // of 3, and its last two units are kept.
        std::uint64_t diff = end_of(cw) - curr->id.clock;
        if (diff > 0) {
          if (cw->kind == StructKind::skip) {
            // A skip gives way to a struct that covers part of it, so here cw is shortened and the
            // struct stays whole.
            cw->length -= diff;
          } else {
            arena.push_back(slice_struct(*curr, diff));
            curr = arena.back().get();
          }
        }
        // When the two are joined the reader does not move on; in a later round the struct lies
        // within cw and is passed over.
        if (!merge_filler(*cw, *curr)) {
          w.write(*cw, 0);
          cw = curr;
          cd->next();
        }
      }
    } else {
      cw = cd->curr;
      cd->next();
    }
    // Shortcut for runs of adjoining structs from one reader, which need no new sort. Copies in
    // other readers are dropped later as already covered.
    for (Item* n = cd->curr; n && n->id.client == first_client && n->id.clock == end_of(cw) && n->kind != StructKind::skip;
         n = cd->next()) {
      w.write(*cw, 0);
      cw = n;
    }
  }
  if (cw) w.write(*cw, 0);
  DeleteSet ds;
  for (auto& g : decoded) {
    DeleteSet part;
    // Clients without ranges are left out, so they leave no empty entries in the merged set.
    for (auto& [c, v] : g.ds.clients)
      if (!v.empty()) part.clients.emplace_back(c, v);
    ds = merge_delete_sets(ds, part);
  }
  return w.finish(ds);
}

// What of an update the holder of `sv` lacks, following yjs's diffUpdate.
Bytes diff_update(const Bytes& update, const StateVector& sv) {
  Groups g = decode_groups(update);
  LazyReader r(&g, false);
  LazyWriter w;
  while (r.curr) {
    Item* curr = r.curr;
    ClientId client = curr->id.client;
    Clock svc = sv.get(client);
    if (curr->kind == StructKind::skip) {
      r.next();
      continue;
    }
    // Only the first struct that reaches past the known clock is cut. With a known clock of 12, a
    // struct at 10 of length 5 is written with offset 2.
    if (curr->id.clock + curr->length > svc) {
      w.write(*curr, svc > curr->id.clock ? svc - curr->id.clock : 0);
      r.next();
      // The rest of the client is written whole, skips included, because the clocks of a group
      // have to stay contiguous.
      while (r.curr && r.curr->id.client == client) {
        w.write(*r.curr, 0);
        r.next();
      }
    } else {
      while (r.curr && r.curr->id.client == client && r.curr->id.clock + r.curr->length <= svc) r.next();
    }
  }
  // The deletions go along unfiltered, as a state vector says nothing about which of them the
  // receiver has.
  return w.finish(g.ds);
}

// Structs that could not be integrated, written as yjs writes its rest store.
Bytes encode_rest(const Rest& rest) {
  Encoder e;
  std::vector<const std::pair<const ClientId, std::vector<ItemPtr>>*> order;
  for (auto& c : rest.structs)
    if (!c.second.empty()) order.push_back(&c);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->first > b->first; });
  e.var_uint(order.size());
  for (auto* c : order) {
    e.var_uint(c->second.size());
    e.var_uint(c->first);
    // One start clock per client is enough, as the walk holds back an unbroken tail of the
    // client's structs, skips included.
    e.var_uint(c->second[0]->id.clock);
    for (auto& s : c->second) write_struct(e, *s, 0);
  }
  // An empty delete set; deletions that must wait are kept apart in pending_ds.
  e.var_uint(0);
  return std::move(e.buf);
}

}  // namespace

// Turns the exceptions of decoding and integration into a status. The update is decoded in full
// before the transaction is touched, so malformed bytes leave it as it was.
Status apply_update_in(Txn& t, std::span<const std::uint8_t> update) {
  DecodedUpdate u;
  try {
    u = decode_update(update);
  } catch (const DecodeError& e) {
    return Status(e.code, e.what);
  }
  try {
    t.local = false;
    apply_decoded(t, std::move(u), true);
  } catch (const DecodeError& e) {
    return Status(e.code, e.what);
  } catch (const std::exception& e) {
    return Status(Errc::malformed, e.what());
  }
  return {};
}

Bytes encode_state_as_update(const DocState& doc, const StateVector& sv) {
  Encoder e;
  const StructStore& store = doc.store;
  std::vector<std::pair<ClientId, Clock>> sm;
  // Clients the receiver knows are sent from its clock on, if the store has more. The next loop
  // adds clients it does not mention, from clock 0.
  for (auto& [client, clock] : sv.entries())
    if (store.state(client) > clock) sm.emplace_back(client, clock);
  for (auto& cs : store.clients) {
    if (cs.structs.empty()) continue;
    bool in_sv = false;
    for (auto& [c, k] : sv.entries())
      if (c == cs.client) in_sv = true;
    if (!in_sv) sm.emplace_back(cs.client, 0);
  }
  // Highest client first, the order that write_delete_set and encode_rest use too.
  std::sort(sm.begin(), sm.end(), [](auto& a, auto& b) { return a.first > b.first; });
  {
    // One allocation up front: growing the buffer step by step costs more than the writing. Only
    // the structs that are written count, so a small diff of a large document stays small work.
    std::size_t estimate = 16;
    for (auto& [client, from] : sm) {
      const auto& structs = *store.find(client);
      const Clock clock = std::max(from, structs[0]->id.clock);
      for (std::size_t i = find_index(structs, clock); i < structs.size(); ++i) {
        const Item& it = *structs[i];
        estimate += 24;
        if (it.kind != StructKind::item) continue;
        if (it.parent_sub) estimate += it.parent_sub->size();
        if (it.parent && !it.parent->item) estimate += it.parent->name.size();
        const Content& c = it.content;
        // A UTF-16 unit takes at most three bytes in UTF-8. The sum is only an estimate; if it
        // falls short, the buffer still grows.
        estimate += c.bin.size() + c.str.size() * 3 + c.key.size() + c.value.size() + c.any.size() * 16;
        for (auto& a : c.any) estimate += a.str.size();
      }
    }
    e.buf.reserve(estimate);
  }
  e.var_uint(sm.size());
  for (auto& [client, from] : sm) {
    const auto& structs = *store.find(client);
    // The store may start after the requested clock, so the first clock present sets the lower
    // bound.
    Clock clock = std::max(from, structs[0]->id.clock);
    std::size_t start = find_index(structs, clock);
    e.var_uint(structs.size() - start);
    e.var_uint(client);
    e.var_uint(clock);
    // Only the first struct can begin before the wanted clock. With a struct at 10 and clock 12
    // its offset is 2; the ones after it are written whole.
    write_struct(e, *structs[start], clock - structs[start]->id.clock);
    for (std::size_t i = start + 1; i < structs.size(); ++i) write_struct(e, *structs[i], 0);
  }
  // Delete set of the whole store: runs of deleted structs per client.
  std::vector<std::pair<ClientId, std::vector<DeleteItem>>> ds;
  // Covers all clients, whatever the state vector holds. Neighbouring deleted structs are joined:
  // one at 3 of length 2 and one at 5 of length 1 give the range at 3 of length 3.
  for (auto& cs : store.clients) {
    std::vector<DeleteItem> items;
    const auto& structs = cs.structs;
    for (std::size_t i = 0; i < structs.size(); ++i) {
      if (!structs[i]->deleted()) continue;
      Clock clock = structs[i]->id.clock;
      Clock len = structs[i]->length;
      while (i + 1 < structs.size() && structs[i + 1]->deleted()) len += structs[++i]->length;
      items.push_back(DeleteItem{clock, len});
    }
    if (!items.empty()) ds.emplace_back(cs.client, std::move(items));
  }
  std::sort(ds.begin(), ds.end(), [](auto& a, auto& b) { return a.first > b.first; });
  e.var_uint(ds.size());
  for (auto& [client, items] : ds) {
    e.var_uint(client);
    e.var_uint(items.size());
    for (auto& d : items) {
      e.var_uint(d.clock);
      e.var_uint(d.len);
    }
  }
  if (!doc.pending && !doc.pending_ds) return std::move(e.buf);
  // Structs and deletions still waiting travel along, as yjs sends them.
  std::vector<Bytes> parts{std::move(e.buf)};
  if (doc.pending_ds) {
    Encoder p;
    // No struct groups, just the delete set: in this form merge_updates can take it like any other
    // update.
    p.var_uint(0);
    write_delete_set(p, *doc.pending_ds);
    parts.push_back(std::move(p.buf));
  }
  // Cut to the receiver's state like the main part, so known structs are not sent again.
  if (doc.pending) parts.push_back(diff_update(doc.pending->update, sv));
  return merge_updates(parts);
}

}  // namespace ydoc::detail
