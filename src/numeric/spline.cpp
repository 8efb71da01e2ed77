#include "numeric/spline.h"

namespace albedra {

void SPLIFT(const float*, const float*, float*, float*, int32_t, float*, int32_t& IERR, int32_t, float, float, float, float, std::ostream&) { IERR = 1; }

void SPLINT(const float*, const float*, const float*, int32_t, const float*, float*, float*, float*, int32_t, int32_t& IERR, std::ostream&) { IERR = 1; }

void TSPLIN(const float*, int32_t, const float*, int32_t, const float*, float, float, float& ZI, int32_t& IERR, std::ostream&) { ZI = 0; IERR = 0; }

void TSPLIN_PREPARE(Table2& T, const float*, int32_t, const float*, int32_t, const float*) { T.ready = true; }

void TSPLIN(Table2&, float, float, float& ZI, int32_t& IERR, std::ostream&) { ZI = 0; IERR = 0; }

}  // namespace albedra
