// The group reader of the plant input file: named groups of NAME = value assignments.
//
// A group is declared once as a descriptor: its name and an ordered list of variables,
// each an int32 or a float, scalar, 1-D or 2-D (column order, first subscript fastest),
// with a pointer to its storage in the simulation state.  NMLREAD finds the first
// occurrence of the group in the file text and stores the values it names; NMLECHO
// writes the group back with the current values.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/real.h"

namespace albedra {

enum class NmlType : uint8_t { Int, Real };

struct NmlVar {
  std::string_view name;  // upper case
  NmlType type;
  int32_t rank;           // 0 scalar, 1 or 2
  int32_t n1;             // first extent (1 for a scalar)
  int32_t n2;             // second extent (1 for a scalar or 1-D)
  void* data;             // n1*n2 elements in storage order
  int32_t size() const { return n1 * n2; }
};

struct NmlGroup {
  std::string_view name;  // upper case
  std::span<const NmlVar> vars;
};

// Descriptor builders for the shapes the plant file uses.
inline NmlVar nml_var(std::string_view name, int32_t& v) { return {name, NmlType::Int, 0, 1, 1, &v}; }
inline NmlVar nml_var(std::string_view name, float& v) { return {name, NmlType::Real, 0, 1, 1, &v}; }
template <int N>
NmlVar nml_var(std::string_view name, A1<int32_t, N>& a) {
  return {name, NmlType::Int, 1, N, 1, a.data()};
}
template <int N>
NmlVar nml_var(std::string_view name, A1<float, N>& a) {
  return {name, NmlType::Real, 1, N, 1, a.data()};
}
template <int M, int N>
NmlVar nml_var(std::string_view name, A2<float, M, N>& a) {
  return {name, NmlType::Real, 2, M, N, a.data()};
}

// Names compare without regard to case.
bool nml_same_name(std::string_view a, std::string_view b);

// The candidates nearest a name that is none of them (a misspelling: the fewest letters
// added, dropped, changed or swapped, without regard to case), at most `most` of those
// equally near; none when every candidate is far from it.
std::vector<std::string_view> nml_nearest(std::string_view name, std::span<const std::string_view> candidates,
                                          std::size_t most = 3);
// "NMLSTRG" or "EMAX, EMIN" (", " between names), for messages.
std::string nml_names_text(std::span<const std::string_view> names);

// Reads the first occurrence of the group from the file text.  Line 1 (the run title) is
// never searched.  Values are stored as they are read.  Every failure throws InputError
// "FILE line N: group G: variable V: what".  With assigned (one flag per variable of the
// group), the flags of the variables the group assigns are set.
void NMLREAD(std::string_view text, std::string_view file_name, const NmlGroup& group,
             bool* assigned = nullptr);

// The line of the last assignment to variable var in the first occurrence of the group,
// for a message about a value the group read: the line of the group marker when no
// assignment names it, 0 when the group is missing.  Reads the group again (the same text
// stores the same values).
int32_t assignment_line(std::string_view text, const NmlGroup& group, std::string_view var);

// Where the first occurrence of the group ends in the text: just after its "/" or end marker
// (0 when the group is missing or cannot be read).
std::size_t NMLEND(std::string_view text, const NmlGroup& group);

// Writes " &NAME", one "NAME = values," entry per variable (free-form numbers, runs of
// equal values as r*value, long arrays over several lines), and " /".
void NMLECHO(std::ostream& os, const NmlGroup& group);

}  // namespace albedra
