/*
 * Carries either a success value or an error in one variant: index 0 is the value, index 1 the
 * error. unexpected() and fail() wrap an error in a type of its own, so returning it selects the
 * error side even when T and E are the same type.
 */
#pragma once
// A value or an error, for compilers whose standard library lacks std::expected (clang builds).
#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace shared {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
  return {std::forward<E>(e)};
}

inline Unexpected<std::string> fail(std::string msg) { return {std::move(msg)}; }

template <class T, class E = std::string>
class Result {
 public:
  // Status holds Ok, which is default constructible, so a default-made Status is a success.
  Result() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  Result(const T& v) : v_(std::in_place_index<0>, v) {}
  Result(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
  // Accepts a wrapped error of another type when E can be built from it, as E = std::string from a
  // wrapped const char*.
  template <class U>
    requires std::is_constructible_v<E, U>
  Result(Unexpected<U> u) : v_(std::in_place_index<1>, std::move(u.error)) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  // std::get throws std::bad_variant_access when the other side is held, so test has_value()
  // first; error() has the mirrored rule.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  template <class U>
  T value_or(U&& u) const& { return has_value() ? value() : T(std::forward<U>(u)); }

 private:
  std::variant<T, E> v_;
};

// Success without a value.
struct Ok {
  bool operator==(const Ok&) const = default;
};
template <class E = std::string>
using Status = Result<Ok, E>;

}  // namespace shared
