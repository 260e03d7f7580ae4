// How the meter shows a field reading in a MEASURE reply: eight
// characters, in gauss, with as many decimals as the selected range shows.
#pragma once

#include <string>

namespace gm::meter {

// Full scale of range 1 to 7 in gauss: 3, 30, 300, 3000, 30000, 300000,
// 3000000. A range outside 1 to 7 is taken as the nearest of them.
double full_scale_gauss(int range);

// "%+8.*f" with 5 decimals on the 3G range down to none on the 300kG and
// 3MG ranges ("+1.20000", "+1200.00", " +120000"); "OVERLOAD" when the
// magnitude is above 110 % of full scale or not a number.
std::string format_reading(double gauss, int range);

}  // namespace gm::meter
