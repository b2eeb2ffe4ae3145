// Binding of positional and keyword arguments to named parameters.
#include "native/binding/args.hpp"

#include <string>

#include "native/binding/text.hpp"

namespace native::binding {
namespace detail {

// Fills the slots by position first, then by keyword through a linear name search, and last checks
// the leading required ones. The caller passes `count` slots, all null, because a non-null slot
// means already given; the pointers stored are borrowed.
void bind(const char* function, const char* const* parameters, std::size_t count, std::size_t required,
          const RawArgs& raw, PyObject** slots) {
    const auto positional = static_cast<std::size_t>(raw.positional_count());
    // Must come before the copy below, which would otherwise write past the last slot.
    if (positional > count) {
        raise(PyExc_TypeError,
              text(function, "() takes at most ", count, " positional argument", count == 1 ? "" : "s", " (",
                   positional, " given)"));
    }
    for (std::size_t i = 0; i < positional; ++i) {
        slots[i] = raw.positional(static_cast<Py_ssize_t>(i));
    }
    raw.for_each_keyword([&](PyObject* key, PyObject* value) {
        if (!PyUnicode_Check(key)) {
            raise(PyExc_TypeError, text(function, "() keywords must be strings"));
        }
        const std::string name = utf8(key);
        for (std::size_t i = 0; i < count; ++i) {
            if (name == parameters[i]) {
                // With first parameter "x", a call (1, x=2) ends here: position already filled
                // slot 0.
                if (slots[i] != nullptr) {
                    raise(PyExc_TypeError,
                          text(function, "() got multiple values for argument '", name, "'"));
                }
                slots[i] = value;
                // Leaves only the lambda, so the next keyword follows; falling out of the loop
                // means no parameter matched.
                return;
            }
        }
        raise(PyExc_TypeError, text(function, "() got an unexpected keyword argument '", name, "'"));
    });
    for (std::size_t i = 0; i < required; ++i) {
        if (slots[i] == nullptr) {
            raise(PyExc_TypeError,
                  text(function, "() missing required argument '", parameters[i], "' (pos ", i + 1, ")"));
        }
    }
}

}  // namespace detail
}  // namespace native::binding
