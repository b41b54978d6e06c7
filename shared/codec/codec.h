/*
 * Turns C++ values into a compact binary form and into JSON, and back, by picking a Codec
 * specialisation from the value's type at compile time. Each specialisation offers the same static
 * functions (size, write, read, from_json, to_json), and those for containers, records and
 * variants call the codecs of their parts, so one call walks the whole value. Binary encoding runs
 * size first, then write into a buffer of that length, so the two must agree byte for byte. Binary
 * decoding fails by returning false with the cause in Reader::err; JSON decoding throws
 * JsonDecodeError, which from_json_value turns into a Result.
 */
#pragma once
// One field description per record gives its binary form (exact length first, one allocation),
// its binary decoder, and its JSON reader and writer.
//
// A record declares
//   static constexpr std::string_view type_name = "TextData";
//   static constexpr auto fields = std::tuple{field("id", &TextData::id), ...};
// and optionally
//   static constexpr bool tuple_form = true;     // JSON is written as an array and read as one (colour)
//   static constexpr bool reads_object_form = true;  // with tuple_form: an object is read too (PagePoint)
//   static constexpr bool transparent = true;    // one field; both forms are that field alone
//   static constexpr bool missing_takes_default = true;  // a missing JSON key keeps T{}'s value
// A field may name a default for a missing JSON key: field("size", &T::size, +[] { return 20.0f; }).
//
// Enumerations without data are enum types with an ADL function
//   constexpr std::array<std::string_view, N> codec_variant_names(E);
// Enumerations with data are std::variant<A, B, ...> of records that each declare
//   static constexpr std::string_view variant_name = "A";
// (a record with no fields is a unit variant; transparent records are one-value variants).
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "shared/codec/json_tape.h"
#include "shared/codec/json_writer.h"
#include "shared/result.h"

namespace shared::codec {

// ---------------------------------------------------------------------------------------------
// Field descriptions

template <class C, class M>
struct FieldDesc {
  using Class = C;
  using Member = M;
  std::string_view name;
  M C::*ptr;
  // Null means the field has no default of its own; fill_missing then falls back on the record's
  // other rules.
  M (*def)() = nullptr;
};

template <class C, class M>
constexpr FieldDesc<C, M> field(std::string_view name, M C::*ptr) {
  return {name, ptr, nullptr};
}
// M is deduced from both ptr and def, so the default must return exactly the member's type and
// must already be a function pointer. That is why a lambda needs the leading +: deduction would
// not convert a bare lambda.
template <class C, class M>
constexpr FieldDesc<C, M> field(std::string_view name, M C::*ptr, M (*def)()) {
  return {name, ptr, def};
}

template <class T>
concept Record = requires { T::fields; };

template <class T>
concept UnitEnum = std::is_enum_v<T> && requires(T e) { codec_variant_names(e); };

template <class T>
constexpr bool is_tuple_form() {
  if constexpr (requires { T::tuple_form; }) return T::tuple_form;
  return false;
}
// The flag matters only together with tuple_form. A record without tuple_form accepts objects
// whatever the flag says, while one with tuple_form accepts them only if the flag is true.
template <class T>
constexpr bool reads_object_form() {
  if constexpr (requires { T::reads_object_form; }) return !is_tuple_form<T>() || T::reads_object_form;
  return !is_tuple_form<T>();
}
template <class T>
constexpr bool is_transparent() {
  if constexpr (requires { T::transparent; }) return T::transparent;
  return false;
}
template <class T>
constexpr bool missing_takes_default() {
  if constexpr (requires { T::missing_takes_default; }) return T::missing_takes_default;
  return false;
}
template <class T>
constexpr std::string_view type_name_of() {
  if constexpr (requires { T::type_name; }) return T::type_name;
  else if constexpr (requires { T::variant_name; }) return T::variant_name;
  return "record";
}
template <class T>
constexpr size_t field_count() {
  return std::tuple_size_v<std::decay_t<decltype(T::fields)>>;
}

// The comma fold calls f from left to right, so fields are visited in declaration order, and the
// binary layout rests on that. The index is passed as an integral_constant, so its value is also
// part of its type.
template <class F, class Tuple, size_t... I>
constexpr void for_each_impl(Tuple&& t, F&& f, std::index_sequence<I...>) {
  (f(std::get<I>(t), std::integral_constant<size_t, I>{}), ...);
}
template <class Tuple, class F>
constexpr void for_each_field(Tuple&& t, F&& f) {
  constexpr size_t N = std::tuple_size_v<std::decay_t<Tuple>>;
  for_each_impl(std::forward<Tuple>(t), std::forward<F>(f), std::make_index_sequence<N>{});
}

// ---------------------------------------------------------------------------------------------
// Binary form

enum class DecodeErrorKind : uint8_t { InputEnded, InvalidUtf8, InvalidBool, InvalidTag, InvalidVariant };

// InvalidBool and InvalidTag carry the byte that was read in value. InvalidVariant carries the
// index and the number of variants, so index 7 for an enum of 5 names gives value 7 and limit 5.
// InputEnded and InvalidUtf8 leave both at zero.
struct DecodeError {
  DecodeErrorKind kind = DecodeErrorKind::InputEnded;
  uint64_t value = 0;  // the offending byte or index
  uint64_t limit = 0;  // number of variants for InvalidVariant
  std::string message() const;
  bool operator==(const DecodeError&) const = default;
};

// Caps the memory reserved up front on the word of a decoded count, at 1,048,576 bytes.
inline constexpr size_t kMaxReserveBytes = 1u << 20;

// A cursor over bytes owned by the caller, who must keep them alive while reading. The unread part
// is [p, end).
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  DecodeError err{};

  size_t remaining() const { return static_cast<size_t>(end - p); }
  // Returns false so that a codec can record the cause and give up in one statement, as in return
  // r.fail(...).
  bool fail(DecodeErrorKind k, uint64_t v = 0, uint64_t lim = 0) {
    err = {k, v, lim};
    return false;
  }
  // Copies n bytes and moves on, or consumes nothing if fewer than n remain.
  bool take(void* dst, size_t n) {
    if (remaining() < n) return fail(DecodeErrorKind::InputEnded);
    // An empty input or an empty vector may have a null data pointer, which must not reach memcpy
    // even for zero bytes.
    if (n == 0) return true;
    std::memcpy(dst, p, n);
    p += n;
    return true;
  }
};

// Makes no bounds check of its own: the buffer must already have the length that the matching size
// call gave.
struct Writer {
  uint8_t* p;
  void put(const void* src, size_t n) {
    if (n) std::memcpy(p, src, n);
    p += n;
  }
};

bool valid_utf8(std::string_view s);

// ---------------------------------------------------------------------------------------------
// JSON errors

class JsonDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string describe_json(const JsonTape& t, size_t idx);
[[noreturn]] void json_invalid_type(const JsonTape& t, size_t idx, std::string_view expected);

// Declared but not defined, so using a type that no specialisation covers is a compile error.
template <class T, class Enable = void>
struct Codec;

// ---------------------------------------------------------------------------------------------
// Numbers

template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
struct Codec<T> {
  // A number is its own sizeof(T) bytes in memory order, with no tag or padding. Writer and reader
  // must therefore share the same byte order.
  static size_t size(const T&) { return sizeof(T); }
  static void write(Writer& w, const T& v) { w.put(&v, sizeof(T)); }
  static bool read(Reader& r, T& v) { return r.take(&v, sizeof(T)); }

  static constexpr std::string_view name() {
    if constexpr (std::is_same_v<T, float>) return "f32";
    else if constexpr (std::is_same_v<T, double>) return "f64";
    else if constexpr (std::is_same_v<T, uint8_t>) return "u8";
    else if constexpr (std::is_same_v<T, uint16_t>) return "u16";
    else if constexpr (std::is_same_v<T, uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, int8_t>) return "i8";
    else if constexpr (std::is_same_v<T, int16_t>) return "i16";
    else if constexpr (std::is_same_v<T, int32_t>) return "i32";
    else return "i64";
  }
  static void from_json(const JsonTape& t, size_t idx, T& v) {
    const auto& tok = t.tokens[idx];
    if constexpr (std::is_floating_point_v<T>) {
      switch (tok.kind) {
        // A floating-point field takes any number token, so the JSON text 3 is as good as 3.0
        // here.
        case JsonKind::Int: v = static_cast<T>(tok.i); return;
        case JsonKind::Uint: v = static_cast<T>(tok.u); return;
        case JsonKind::Float: v = static_cast<T>(tok.f); return;
        default: json_invalid_type(t, idx, name());
      }
    } else {
      // Compared as uint64_t before narrowing, so that a large number is refused instead of
      // wrapping. For uint8_t, 300 is above 255 and throws, while 255 is stored.
      if (tok.kind == JsonKind::Uint) {
        if (tok.u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
          throw JsonDecodeError("invalid value: integer `" + std::to_string(tok.u) + "`, expected " + std::string(name()));
        v = static_cast<T>(tok.u);
        return;
      }
      if (tok.kind == JsonKind::Int) {
        // The parser delivers plain non-negative integers as Uint tokens, so -1 arrives here as
        // Int and no unsigned type can hold it.
        if constexpr (std::is_unsigned_v<T>) {
          throw JsonDecodeError("invalid value: integer `" + std::to_string(tok.i) + "`, expected " + std::string(name()));
        } else {
          if (tok.i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
              tok.i > static_cast<int64_t>(std::numeric_limits<T>::max()))
            throw JsonDecodeError("invalid value: integer `" + std::to_string(tok.i) + "`, expected " + std::string(name()));
          v = static_cast<T>(tok.i);
          return;
        }
      }
      // Reached by float tokens too, so 1.0 is refused for an integer field even though it has no
      // fraction.
      json_invalid_type(t, idx, name());
    }
  }
  static void to_json(JsonWriter& w, const T& v) {
    if constexpr (std::is_same_v<T, float>) w.float32(v);
    else if constexpr (std::is_floating_point_v<T>) w.float64(static_cast<double>(v));
    else if constexpr (std::is_signed_v<T>) w.integer(v);
    else w.unsigned_integer(v);
  }
};

template <>
struct Codec<bool> {
  static size_t size(const bool&) { return 1; }
  static void write(Writer& w, const bool& v) {
    uint8_t b = v ? 1 : 0;
    w.put(&b, 1);
  }
  static bool read(Reader& r, bool& v) {
    uint8_t b;
    if (!r.take(&b, 1)) return false;
    // Only 0 and 1 are accepted, so each bool has exactly one encoding.
    if (b > 1) return r.fail(DecodeErrorKind::InvalidBool, b);
    v = b == 1;
    return true;
  }
  static void from_json(const JsonTape& t, size_t idx, bool& v) {
    if (t.tokens[idx].kind != JsonKind::Bool) json_invalid_type(t, idx, "a boolean");
    v = t.tokens[idx].flag;
  }
  static void to_json(JsonWriter& w, const bool& v) { w.boolean(v); }
};

// ---------------------------------------------------------------------------------------------
// Texts

template <>
struct Codec<std::string> {
  // An eight-byte length, then the bytes without a terminator: "abc" takes 8 + 3 = 11 bytes.
  static size_t size(const std::string& s) { return 8 + s.size(); }
  static void write(Writer& w, const std::string& s) {
    uint64_t n = s.size();
    w.put(&n, 8);
    w.put(s.data(), s.size());
  }
  static bool read(Reader& r, std::string& s) {
    uint64_t n;
    if (!r.take(&n, 8)) return false;
    // Must come before the view is formed and n is narrowed to size_t, since n is whatever the
    // input says.
    if (n > r.remaining()) return r.fail(DecodeErrorKind::InputEnded);
    std::string_view view(reinterpret_cast<const char*>(r.p), static_cast<size_t>(n));
    if (!valid_utf8(view)) return r.fail(DecodeErrorKind::InvalidUtf8);
    s.assign(view);
    r.p += n;
    return true;
  }
  static void from_json(const JsonTape& t, size_t idx, std::string& s) {
    if (t.tokens[idx].kind != JsonKind::String) json_invalid_type(t, idx, "a string");
    s.assign(t.text(idx));
  }
  static void to_json(JsonWriter& w, const std::string& s) { w.string(s); }
};

// ---------------------------------------------------------------------------------------------
// Sequences

template <class T>
struct Codec<std::vector<T>> {
  static size_t size(const std::vector<T>& v) {
    // Numbers are handled as one block: three uint32_t values take 8 + 3 * 4 = 20 bytes. bool is
    // kept out because std::vector<bool> has no contiguous array of bools to copy, and because its
    // bytes need the check in Codec<bool>::read.
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
      return 8 + v.size() * sizeof(T);
    } else {
      size_t n = 8;
      for (const auto& e : v) n += Codec<T>::size(e);
      return n;
    }
  }
  static void write(Writer& w, const std::vector<T>& v) {
    uint64_t n = v.size();
    w.put(&n, 8);
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
      w.put(v.data(), v.size() * sizeof(T));
    } else {
      for (const auto& e : v) Codec<T>::write(w, e);
    }
  }
  static bool read(Reader& r, std::vector<T>& v) {
    uint64_t n;
    if (!r.take(&n, 8)) return false;
    v.clear();
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
      // Dividing the remaining bytes avoids the overflow that n * sizeof(T) could have. With 10
      // bytes left and a four-byte T, at most 2 elements pass, so resize never asks for more than
      // the input can fill.
      if (n > r.remaining() / sizeof(T)) return r.fail(DecodeErrorKind::InputEnded);
      v.resize(static_cast<size_t>(n));
      return r.take(v.data(), static_cast<size_t>(n) * sizeof(T));
    } else {
      // Elements here vary in encoded length, so n can't be checked against the input beforehand.
      // The reserve is capped instead: for a 64-byte T at most 16384 elements, after which
      // push_back grows the vector as elements really arrive.
      v.reserve(static_cast<size_t>(std::min<uint64_t>(n, kMaxReserveBytes / sizeof(T))));
      for (uint64_t i = 0; i < n; ++i) {
        T e{};
        if (!Codec<T>::read(r, e)) return false;
        v.push_back(std::move(e));
      }
      return true;
    }
  }
  static void from_json(const JsonTape& t, size_t idx, std::vector<T>& v) {
    const auto& tok = t.tokens[idx];
    if (tok.kind != JsonKind::Array) json_invalid_type(t, idx, "a sequence");
    v.clear();
    v.reserve(tok.len);
    // Children follow their array token directly. next(i) steps over a whole child with all it
    // contains, and tok.end is the index just past the last one.
    for (size_t i = idx + 1; i < tok.end; i = t.next(i)) {
      T e{};
      Codec<T>::from_json(t, i, e);
      v.push_back(std::move(e));
    }
  }
  static void to_json(JsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) Codec<T>::to_json(w, e);
    w.end_array();
  }
};

// A tag byte of 0 stands alone for an empty optional; a tag of 1 is followed by the value. In JSON
// the empty state is null.
template <class T>
struct Codec<std::optional<T>> {
  static size_t size(const std::optional<T>& v) { return 1 + (v ? Codec<T>::size(*v) : 0); }
  static void write(Writer& w, const std::optional<T>& v) {
    uint8_t tag = v ? 1 : 0;
    w.put(&tag, 1);
    if (v) Codec<T>::write(w, *v);
  }
  static bool read(Reader& r, std::optional<T>& v) {
    uint8_t tag;
    if (!r.take(&tag, 1)) return false;
    if (tag == 0) {
      v.reset();
      return true;
    }
    if (tag != 1) return r.fail(DecodeErrorKind::InvalidTag, tag);
    // Read into a separate value, so v keeps its old content if the decoding fails.
    T e{};
    if (!Codec<T>::read(r, e)) return false;
    v = std::move(e);
    return true;
  }
  static void from_json(const JsonTape& t, size_t idx, std::optional<T>& v) {
    if (t.tokens[idx].kind == JsonKind::Null) {
      v.reset();
      return;
    }
    T e{};
    Codec<T>::from_json(t, idx, e);
    v = std::move(e);
  }
  static void to_json(JsonWriter& w, const std::optional<T>& v) {
    if (v) Codec<T>::to_json(w, *v);
    else w.null();
  }
};

// The length is part of the type, so the binary form holds only the elements with no count in
// front. Changing N changes the layout.
template <class T, size_t N>
struct Codec<std::array<T, N>> {
  static size_t size(const std::array<T, N>& a) {
    size_t n = 0;
    for (const auto& e : a) n += Codec<T>::size(e);
    return n;
  }
  static void write(Writer& w, const std::array<T, N>& a) {
    for (const auto& e : a) Codec<T>::write(w, e);
  }
  static bool read(Reader& r, std::array<T, N>& a) {
    for (auto& e : a)
      if (!Codec<T>::read(r, e)) return false;
    return true;
  }
  static void from_json(const JsonTape& t, size_t idx, std::array<T, N>& a) {
    const auto& tok = t.tokens[idx];
    std::string expected = "an array of length " + std::to_string(N);
    if (tok.kind != JsonKind::Array) json_invalid_type(t, idx, expected);
    // After this check the loop below can step through exactly N children without testing tok.end.
    if (tok.len != N) throw JsonDecodeError("invalid length " + std::to_string(tok.len) + ", expected " + expected);
    size_t i = idx + 1;
    for (auto& e : a) {
      Codec<T>::from_json(t, i, e);
      i = t.next(i);
    }
  }
  static void to_json(JsonWriter& w, const std::array<T, N>& a) {
    w.begin_array();
    for (const auto& e : a) Codec<T>::to_json(w, e);
    w.end_array();
  }
};

// Elements lie one after another in the binary form without a count. The folds run from left to
// right, and in read the && stops at the first element that fails, which keeps its error in the
// Reader.
template <class... Ts>
struct Codec<std::tuple<Ts...>> {
  using T = std::tuple<Ts...>;
  static size_t size(const T& v) {
    return std::apply([](const auto&... e) { return (size_t{0} + ... + Codec<std::decay_t<decltype(e)>>::size(e)); }, v);
  }
  static void write(Writer& w, const T& v) {
    std::apply([&](const auto&... e) { (Codec<std::decay_t<decltype(e)>>::write(w, e), ...); }, v);
  }
  static bool read(Reader& r, T& v) {
    return std::apply([&](auto&... e) { return (Codec<std::decay_t<decltype(e)>>::read(r, e) && ...); }, v);
  }
  static void from_json(const JsonTape& t, size_t idx, T& v) {
    const auto& tok = t.tokens[idx];
    std::string expected = "a tuple of size " + std::to_string(sizeof...(Ts));
    if (tok.kind != JsonKind::Array) json_invalid_type(t, idx, expected);
    if (tok.len != sizeof...(Ts)) throw JsonDecodeError("invalid length " + std::to_string(tok.len) + ", expected " + expected);
    size_t i = idx + 1;
    // The index moves on only after an element has been read, so each codec gets the token of its
    // own position.
    std::apply([&](auto&... e) { ((Codec<std::decay_t<decltype(e)>>::from_json(t, i, e), i = t.next(i)), ...); }, v);
  }
  static void to_json(JsonWriter& w, const T& v) {
    w.begin_array();
    std::apply([&](const auto&... e) { (Codec<std::decay_t<decltype(e)>>::to_json(w, e), ...); }, v);
    w.end_array();
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  using T = std::pair<A, B>;
  static size_t size(const T& v) { return Codec<A>::size(v.first) + Codec<B>::size(v.second); }
  static void write(Writer& w, const T& v) {
    Codec<A>::write(w, v.first);
    Codec<B>::write(w, v.second);
  }
  static bool read(Reader& r, T& v) { return Codec<A>::read(r, v.first) && Codec<B>::read(r, v.second); }
  static void from_json(const JsonTape& t, size_t idx, T& v) {
    const auto& tok = t.tokens[idx];
    if (tok.kind != JsonKind::Array) json_invalid_type(t, idx, "a tuple of size 2");
    if (tok.len != 2) throw JsonDecodeError("invalid length " + std::to_string(tok.len) + ", expected a tuple of size 2");
    Codec<A>::from_json(t, idx + 1, v.first);
    // The second element isn't always at idx + 2: if the first is an array or object, its children
    // lie in between, and next skips them.
    Codec<B>::from_json(t, t.next(idx + 1), v.second);
  }
  static void to_json(JsonWriter& w, const T& v) {
    w.begin_array();
    Codec<A>::to_json(w, v.first);
    Codec<B>::to_json(w, v.second);
    w.end_array();
  }
};

// Maps keyed by text: a count, then key and value pairs; JSON objects.
template <class V, class Cmp, class Alloc>
struct Codec<std::map<std::string, V, Cmp, Alloc>> {
  using T = std::map<std::string, V, Cmp, Alloc>;
  static size_t size(const T& m) {
    size_t n = 8;
    // The 8 + k.size() is the size of a text key and must match what Codec<std::string>::write
    // puts out.
    for (const auto& [k, v] : m) n += 8 + k.size() + Codec<V>::size(v);
    return n;
  }
  static void write(Writer& w, const T& m) {
    uint64_t n = m.size();
    w.put(&n, 8);
    // Iteration follows the map's ordering, so the order of insertion does not affect the bytes.
    for (const auto& [k, v] : m) {
      Codec<std::string>::write(w, k);
      Codec<V>::write(w, v);
    }
  }
  static bool read(Reader& r, T& m) {
    uint64_t n;
    if (!r.take(&n, 8)) return false;
    m.clear();
    // Each pair needs at least the eight bytes of its key length, so a count larger than the data
    // ends in InputEnded instead of looping on.
    for (uint64_t i = 0; i < n; ++i) {
      std::string k;
      V v{};
      if (!Codec<std::string>::read(r, k) || !Codec<V>::read(r, v)) return false;
      // A key that occurs twice is not an error; the last value wins, in the JSON reader as well.
      m.insert_or_assign(std::move(k), std::move(v));
    }
    return true;
  }
  static void from_json(const JsonTape& t, size_t idx, T& m) {
    const auto& tok = t.tokens[idx];
    if (tok.kind != JsonKind::Object) json_invalid_type(t, idx, "a map");
    m.clear();
    // Keys and values alternate on the tape: the key is at i, its value at i + 1, and the next key
    // comes after everything in that value.
    for (size_t i = idx + 1; i < tok.end;) {
      std::string k(t.text(i));
      V v{};
      Codec<V>::from_json(t, i + 1, v);
      m.insert_or_assign(std::move(k), std::move(v));
      i = t.next(i + 1);
    }
  }
  static void to_json(JsonWriter& w, const T& m) {
    w.begin_object();
    for (const auto& [k, v] : m) {
      w.key(k);
      Codec<V>::to_json(w, v);
    }
    w.end_object();
  }
};

// ---------------------------------------------------------------------------------------------
// Enumerations

std::string unknown_variant_message(std::string_view name, const std::string_view* names, size_t n);

template <UnitEnum E>
struct Codec<E> {
  // An enumerator's number is its index in this array, so enumerators must run from 0 without gaps
  // in the order of the names. That number is also the binary form, so reordering them changes the
  // meaning of stored data.
  static constexpr auto names = codec_variant_names(E{});
  static constexpr uint32_t count = static_cast<uint32_t>(names.size());
  static size_t size(const E&) { return 4; }
  static void write(Writer& w, const E& v) {
    uint32_t i = static_cast<uint32_t>(v);
    w.put(&i, 4);
  }
  static bool read(Reader& r, E& v) {
    uint32_t i;
    if (!r.take(&i, 4)) return false;
    if (i >= count) return r.fail(DecodeErrorKind::InvalidVariant, i, count);
    v = static_cast<E>(i);
    return true;
  }
  static E by_name(std::string_view n) {
    for (uint32_t i = 0; i < count; ++i)
      if (names[i] == n) return static_cast<E>(i);
    throw JsonDecodeError(unknown_variant_message(n, names.data(), names.size()));
  }
  static void from_json(const JsonTape& t, size_t idx, E& v) {
    const auto& tok = t.tokens[idx];
    if (tok.kind == JsonKind::String) {
      v = by_name(t.text(idx));
      return;
    }
    // Besides the plain text "Name", the form {"Name": null} is accepted. The object is at idx,
    // its key at idx + 1 and the value at idx + 2.
    if (tok.kind == JsonKind::Object && tok.len == 1) {
      v = by_name(t.text(idx + 1));
      if (t.tokens[idx + 2].kind != JsonKind::Null) json_invalid_type(t, idx + 2, "unit variant");
      return;
    }
    json_invalid_type(t, idx, "variant identifier");
  }
  static void to_json(JsonWriter& w, const E& v) {
    uint32_t i = static_cast<uint32_t>(v);
    // A value outside the names is written as "?" to avoid indexing past the array.
    w.string(i < count ? names[i] : std::string_view("?"));
  }
};

// ---------------------------------------------------------------------------------------------
// Records

template <Record T>
struct Codec<T> {
  static constexpr size_t N = field_count<T>();

  // The sum of the fields alone: no names, count or version are stored. Adding, removing or moving
  // an entry in T::fields therefore changes the binary format.
  static size_t size(const T& v) {
    size_t n = 0;
    for_each_field(T::fields, [&](const auto& f, auto) {
      n += Codec<typename std::decay_t<decltype(f)>::Member>::size(v.*(f.ptr));
    });
    return n;
  }
  static void write(Writer& w, const T& v) {
    for_each_field(T::fields, [&](const auto& f, auto) {
      Codec<typename std::decay_t<decltype(f)>::Member>::write(w, v.*(f.ptr));
    });
  }
  static bool read(Reader& r, T& v) {
    bool ok = true;
    for_each_field(T::fields, [&](const auto& f, auto) {
      // The visit can't be left early, so ok makes the remaining fields do nothing after a
      // failure. Without it, later reads would go on from a wrong position and could overwrite the
      // first error.
      if (ok) ok = Codec<typename std::decay_t<decltype(f)>::Member>::read(r, v.*(f.ptr));
    });
    return ok;
  }

  static std::string expecting() {
    if constexpr (is_tuple_form<T>()) return "tuple struct " + std::string(type_name_of<T>());
    return "struct " + std::string(type_name_of<T>());
  }

  // Fills a field that the JSON text left out; false when it may not be missing.
  template <class F>
  static bool fill_missing(const F& f, T& v) {
    using M = typename F::Member;
    // The field's own default comes first, ahead of the record-wide rule and the rule for
    // optionals.
    if (f.def) {
      v.*(f.ptr) = f.def();
      return true;
    }
    // Leaves the field as it is, so the result is T{}'s value only because the callers start from
    // a freshly initialised object.
    if constexpr (missing_takes_default<T>()) return true;
    // This only asks whether M has a value_type, which std::string and std::vector have too. The
    // is_same test inside picks out the real optionals, which become empty when missing.
    if constexpr (requires { typename M::value_type; std::is_same_v<M, std::optional<typename M::value_type>>; }) {
      if constexpr (std::is_same_v<M, std::optional<typename M::value_type>>) {
        v.*(f.ptr) = std::nullopt;
        return true;
      }
    }
    return false;
  }

  static void from_json(const JsonTape& t, size_t idx, T& v) {
    const auto& tok = t.tokens[idx];
    if constexpr (is_transparent<T>()) {
      const auto& f = std::get<0>(T::fields);
      Codec<typename std::decay_t<decltype(f)>::Member>::from_json(t, idx, v.*(f.ptr));
      return;
    } else {
      // Arrays are accepted for every record that isn't transparent, even one written as an
      // object; elements are then matched to fields by position.
      if (tok.kind == JsonKind::Array) return from_json_array(t, idx, v);
      if (tok.kind == JsonKind::Object && reads_object_form<T>()) return from_json_object(t, idx, v);
      json_invalid_type(t, idx, expecting());
    }
  }

  static void from_json_array(const JsonTape& t, size_t idx, T& v) {
    const auto& tok = t.tokens[idx];
    size_t i = idx + 1;
    size_t pos = 0;
    for_each_field(T::fields, [&](const auto& f, auto) {
      using M = typename std::decay_t<decltype(f)>::Member;
      // Fields take elements in order until the array runs out. A later field then needs its own
      // default or missing_takes_default; being optional is not enough here, unlike in an object.
      // For three fields without defaults, [5] fails at the second with "invalid length 1 ... with
      // 3 elements".
      if (i < tok.end) {
        Codec<M>::from_json(t, i, v.*(f.ptr));
        i = t.next(i);
      } else if (!f.def && !missing_takes_default<T>()) {
        throw JsonDecodeError("invalid length " + std::to_string(pos) + ", expected " + expecting() + " with " +
                              std::to_string(N) + (N == 1 ? " element" : " elements"));
      } else {
        // The result can be ignored: the branch above has already made sure that one of the two
        // default rules applies, and both return true.
        fill_missing(f, v);
      }
      ++pos;
    });
    if (i < tok.end)
      throw JsonDecodeError("invalid length " + std::to_string(tok.len) + ", expected fewer elements in array");
  }

  static void from_json_object(const JsonTape& t, size_t idx, T& v) {
    const auto& tok = t.tokens[idx];
    // One flag per field, used both to refuse repeated keys and to find the fields left out.
    std::array<bool, N> seen{};
    for (size_t i = idx + 1; i < tok.end;) {
      std::string_view key = t.text(i);
      size_t vi = i + 1;
      bool matched = false;
      for_each_field(T::fields, [&](const auto& f, auto k) {
        // Stops comparing once a field has matched, as the visit itself goes on to the end.
        if (matched || f.name != key) return;
        matched = true;
        if (seen[k]) throw JsonDecodeError("duplicate field `" + std::string(key) + "`");
        seen[k] = true;
        Codec<typename std::decay_t<decltype(f)>::Member>::from_json(t, vi, v.*(f.ptr));
      });
      // Also reached when no field matched, so an unknown key is skipped together with its whole
      // value.
      i = t.next(vi);
    }
    // Runs after all keys have been read, because they may come in any order.
    for_each_field(T::fields, [&](const auto& f, auto k) {
      if (!seen[k] && !fill_missing(f, v)) throw JsonDecodeError("missing field `" + std::string(f.name) + "`");
    });
  }

  static void to_json(JsonWriter& w, const T& v) {
    if constexpr (is_transparent<T>()) {
      const auto& f = std::get<0>(T::fields);
      Codec<typename std::decay_t<decltype(f)>::Member>::to_json(w, v.*(f.ptr));
    } else if constexpr (is_tuple_form<T>()) {
      w.begin_array();
      for_each_field(T::fields, [&](const auto& f, auto) {
        Codec<typename std::decay_t<decltype(f)>::Member>::to_json(w, v.*(f.ptr));
      });
      w.end_array();
    } else {
      // Every field is written, even an empty optional, which appears as its key with null.
      w.begin_object();
      for_each_field(T::fields, [&](const auto& f, auto) {
        w.key(f.name);
        Codec<typename std::decay_t<decltype(f)>::Member>::to_json(w, v.*(f.ptr));
      });
      w.end_object();
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Enumerations with data

template <class... Alts>
struct Codec<std::variant<Alts...>> {
  using T = std::variant<Alts...>;
  // The binary form is the alternative's index in four bytes, then its payload, so the order of
  // Alts is part of the format. New alternatives belong at the end if old data is to stay
  // readable.
  static constexpr uint32_t count = sizeof...(Alts);
  static constexpr std::array<std::string_view, sizeof...(Alts)> names{Alts::variant_name...};

  static size_t size(const T& v) {
    return 4 + std::visit([](const auto& a) { return Codec<std::decay_t<decltype(a)>>::size(a); }, v);
  }
  static void write(Writer& w, const T& v) {
    uint32_t i = static_cast<uint32_t>(v.index());
    w.put(&i, 4);
    std::visit([&](const auto& a) { Codec<std::decay_t<decltype(a)>>::write(w, a); }, v);
  }
  template <size_t I>
  static bool read_alt(Reader& r, T& v) {
    using A = std::variant_alternative_t<I, T>;
    // A whole alternative is decoded first and only then placed in v, so a failed read leaves v
    // with its former alternative.
    A a{};
    if (!Codec<A>::read(r, a)) return false;
    v.template emplace<I>(std::move(a));
    return true;
  }
  template <size_t... I>
  static bool read_index(Reader& r, T& v, uint32_t idx, std::index_sequence<I...>) {
    bool ok = false;
    ((idx == I ? (ok = read_alt<I>(r, v), true) : false) || ...);
    return ok;
  }
  static bool read(Reader& r, T& v) {
    uint32_t i;
    if (!r.take(&i, 4)) return false;
    if (i >= count) return r.fail(DecodeErrorKind::InvalidVariant, i, count);
    return read_index(r, v, i, std::index_sequence_for<Alts...>{});
  }

  template <size_t I>
  static void json_alt(const JsonTape& t, size_t vidx, bool is_unit_form, T& v) {
    using A = std::variant_alternative_t<I, T>;
    // An alternative without fields may come as "A" or {"A": null}. One with fields needs the
    // object form, since plain text has no place for its payload.
    A a{};
    if constexpr (field_count<A>() == 0) {
      if (!is_unit_form && t.tokens[vidx].kind != JsonKind::Null) json_invalid_type(t, vidx, "unit variant");
    } else {
      if (is_unit_form) throw JsonDecodeError("invalid type: unit variant, expected " + std::string(A::variant_name));
      Codec<A>::from_json(t, vidx, a);
    }
    v.template emplace<I>(std::move(a));
  }
  template <size_t... I>
  static void json_by_name(const JsonTape& t, std::string_view n, size_t vidx, bool unit_form, T& v,
                           std::index_sequence<I...>) {
    // The || ends the search at the first equal name, so variant names must differ within one
    // variant or the later one can't be reached.
    bool found = ((names[I] == n ? (json_alt<I>(t, vidx, unit_form, v), true) : false) || ...);
    if (!found) throw JsonDecodeError(unknown_variant_message(n, names.data(), names.size()));
  }
  static void from_json(const JsonTape& t, size_t idx, T& v) {
    const auto& tok = t.tokens[idx];
    if (tok.kind == JsonKind::String) {
      // vidx is the text token itself here and serves only as a placeholder, because json_alt does
      // not look at it in the unit form.
      json_by_name(t, t.text(idx), idx, true, v, std::index_sequence_for<Alts...>{});
      return;
    }
    if (tok.kind == JsonKind::Object && tok.len == 1) {
      // The key at idx + 1 names the alternative and the token at idx + 2 is its payload.
      json_by_name(t, t.text(idx + 1), idx + 2, false, v, std::index_sequence_for<Alts...>{});
      return;
    }
    json_invalid_type(t, idx, "variant identifier");
  }
  static void to_json(JsonWriter& w, const T& v) {
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (field_count<A>() == 0) {
            w.string(A::variant_name);
          } else {
            w.begin_object();
            w.key(A::variant_name);
            Codec<A>::to_json(w, a);
            w.end_object();
          }
        },
        v);
  }
};

// ---------------------------------------------------------------------------------------------
// Entry points

[[noreturn]] void encode_length_mismatch();

template <class T>
size_t encoded_size(const T& v) {
  return Codec<T>::size(v);
}

// Measures, allocates once and writes without growing the buffer.
template <class T>
std::vector<uint8_t> encode_binary(const T& v) {
  size_t n = Codec<T>::size(v);
  std::vector<uint8_t> out(n);
  Writer w{out.data()};
  Codec<T>::write(w, v);
  // Compares where the writer ended with the measured length, which catches a codec whose size and
  // write disagree.
  if (w.p != out.data() + n) encode_length_mismatch();
  return out;
}

// On failure the partly filled value is dropped and only the error is returned. Bytes left over
// after the value are not examined.
template <class T>
Result<T, DecodeError> decode_binary(std::span<const uint8_t> bytes) {
  Reader r{bytes.data(), bytes.data() + bytes.size()};
  T v{};
  if (!Codec<T>::read(r, v)) return unexpected(r.err);
  return v;
}

// Decodes from the front of the reader (several values in a row).
template <class T>
bool read_binary(Reader& r, T& v) {
  return Codec<T>::read(r, v);
}

// The boundary at which JsonDecodeError becomes an error Result; other exceptions, such as running
// out of memory, pass through.
template <class T>
Result<T> from_json_value(const JsonTape& t, size_t idx) {
  try {
    T v{};
    Codec<T>::from_json(t, idx, v);
    return v;
  } catch (const JsonDecodeError& e) {
    return fail(e.what());
  }
}

template <class T>
Result<T> json_decode(std::string_view text) {
  auto tape = parse_json(text);
  if (!tape) return fail(tape.error());
  // The top-level value is always token 0. Texts are copied out of the tape while decoding, so the
  // result does not depend on the tape, which ends with this call.
  return from_json_value<T>(*tape, 0);
}

template <class T>
void to_json(JsonWriter& w, const T& v) {
  Codec<T>::to_json(w, v);
}

template <class T>
std::string json_encode(const T& v, bool pretty = false) {
  std::string out;
  JsonWriter w(out, pretty);
  Codec<T>::to_json(w, v);
  return out;
}

}  // namespace shared::codec
