#include "io/format.h"

namespace albedra {

void write_formatted(std::ostream&, std::string_view, const Item*, std::size_t) {}

void write_list(std::ostream&, const Item*, std::size_t) {}

std::size_t list_int(char*, int32_t) { return 0; }

std::size_t list_real(char*, float) { return 0; }

}  // namespace albedra
