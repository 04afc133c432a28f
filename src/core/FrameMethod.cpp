/*
 * Turns a method into its name; anything but Classic gives "auto".
 */
#include "core/FrameMethod.h"

namespace meniskor {

const char* methodName(Method method) { return method == Method::Classic ? "classic" : "auto"; }

}  // namespace meniskor
