#pragma once
// One visitor from several lambdas, for std::visit over a variant's alternatives.

namespace orvexa {

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace orvexa
