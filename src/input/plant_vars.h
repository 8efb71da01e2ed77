// The plant file's variables in one table: the reader, the range checks, the echo, the
// overrides by name and the reference document all use it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/namelist.h"
#include "state/state.h"

namespace albedra {

// One variable's description, in the order of its group's variable list.
struct PlantVarInfo {
  std::string_view group;    // "NMLSTRG"
  std::string_view name;     // "EMAX"
  std::string_view unit;     // "MWh(t)"; "" for a count, a flag or a coefficient
  double lo, hi;             // accepted range of a real (NaN: any finite value)
  std::string_view meaning;  // one line
  bool above = false;        // lo itself refused: a rating a formula divides by ("above 0")
};

inline constexpr int NPLANTVARS = 92;
inline constexpr int NPLANTGROUPS = 11;

// The values a plant file sets: the inputs, the start value of the stored energy, and
// which variables were assigned.
struct PlantValues {
  Inputs inp{};
  float ES = 0.0f;                        // stored energy at the start [MWh(t)]
  std::array<bool, NPLANTVARS> given{};   // assigned by the file or an override
  bool operator==(const PlantValues&) const;
};

// The variable table, in group order (that of the reading and the echo).
std::span<const PlantVarInfo> plant_var_info();

// The accepted range of variable i as text: "0..1", "at least 0", "above 0", "1..7", "any finite".
std::string plant_var_range(int32_t i);

// Descriptors of the eleven groups bound to one set of values.
struct PlantGroups {
  std::array<NmlVar, NPLANTVARS> vars;
  std::array<NmlGroup, NPLANTGROUPS> groups;
  std::array<int32_t, NPLANTGROUPS + 1> first;  // index of each group's first variable
  PlantGroups(Inputs& in, float& ES);
  PlantGroups(const PlantGroups&) = delete;
};

// Reads the eleven groups of a plant file (title line included) into v, checking each group
// as soon as it is read: counts within their arrays, day numbers, the step, every real
// finite and within its accepted range.  Throws InputError "FILE line N: group G:
// variable V: ...".
// With warnings: the text the reading skips that a user may have meant to be read, one line
// each naming the file and the line (a group marker of no group of the file, a group given a
// second time, text after the last of the eleven groups).  A group that is missing while a
// marker of no group is near its name is reported at that marker's line.
void read_plant_values(std::string_view text, std::string_view file_name, PlantValues& v,
               std::vector<std::string>* warnings = nullptr);

// The names nearest a name that is no plant variable (of the group when one is given): for
// the messages on a misspelled name.
std::vector<std::string_view> plant_var_nearest(std::string_view name, std::string_view group = {});

// Sets one variable by name ("EMAX", "NMLSTRG.EMAX", "PA(28)", "FR(2,3)") from the value
// list text as it would stand after "NAME =", read and checked as the plant file would be.
// Throws InputError naming the variable.
void set_plant_value(PlantValues& v, std::string_view name, std::string_view values);

// The index in the table of a variable named as set_plant_value takes it (group and subscripts
// allowed), or -1.
int32_t plant_var_index(std::string_view name);

// One element of a variable named as set_plant_value takes it; throws InputError on a bad name.
double plant_var_value(const PlantValues& v, std::string_view name);

}  // namespace albedra
