// Where the module's classes are registered. The module initializer adds
// them to their submodules in a fixed order (that of each `__all__`):
// quorra gets RawDL85 then RawLGDT, contree gets RawConTree. A class file
// registers its class with one line at namespace scope:
//
//   static const native::ClassRegistration registration{native::ClassSlot::raw_lgdt, raw_lgdt_class};
//
// The registration only records the address; the type object is created
// when the module initializer adds the class.
#pragma once

#include <array>
#include <cstddef>

#include "native/binding/class_def.hpp"

namespace native {

enum class ClassSlot : std::size_t { raw_dl85, raw_lgdt, raw_con_tree, count };

namespace detail {
// Constant-initialised, so that registrations made during static
// initialisation of any file find it ready.
inline constinit std::array<binding::ClassObject*, static_cast<std::size_t>(ClassSlot::count)> registered_classes{};
}  // namespace detail

class ClassRegistration {
public:
    ClassRegistration(ClassSlot slot, binding::ClassObject& cls) noexcept {
        detail::registered_classes[static_cast<std::size_t>(slot)] = &cls;
    }
};

// The class registered in `slot`, or null when none is.
inline binding::ClassObject* registered_class(ClassSlot slot) noexcept {
    return detail::registered_classes[static_cast<std::size_t>(slot)];
}

}  // namespace native
