// RawLGDT's constructor checks, its fit and its three result members, and
// the class's registration in the quorra submodule.
//
// The duration runs from just after the conversion and the no-rows check to
// just after the tree is copied out of the search and the search dropped.
#include "native/quorra/lgdt/raw_lgdt.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "native/binding/class_def.hpp"
#include "native/binding/convert.hpp"
#include "native/binding/error.hpp"
#include "native/binding/gil.hpp"
#include "native/binding/numpy.hpp"
#include "native/binding/signals.hpp"
#include "native/quorra/data/cover.hpp"
#include "native/quorra/lgdt/search.hpp"
#include "native/quorra/output/not_fitted.hpp"
#include "native/quorra/output/statistics.hpp"
#include "native/quorra/output/tree_arrays.hpp"
#include "native/registry.hpp"
#include "platform/clock.hpp"

namespace native::quorra::lgdt {

namespace {

// Runs a new LGDT search for each fit and serves the stored outcome as Python objects. Data flows
// one way: fit turns the arrays into a cover, the search turns the cover into a tree, and the
// members are replaced at the very end. The three readers reach that tree through fitted_tree, so
// they share one error for an unfitted object. The borrow flag joins the two sides: fit holds it
// exclusively and the readers share it, which keeps a reader from meeting a result that is being
// replaced.
constexpr binding::Signature<3> create_signature{"RawLGDT", {"criterion", "min_sup", "max_depth"}, 0};
constexpr binding::Signature<2> fit_signature{"fit", {"x", "y"}, 2};

}  // namespace

RawLGDT RawLGDT::create(binding::RawArgs raw) {
    auto args = binding::parse(create_signature, raw);
    // The three defaults given here also stand in the class's text signature further down; a
    // change has to be made in both places.
    const auto criterion = args.get_or<std::string>(0, "error");
    const auto min_sup = args.get_or<std::uint64_t>(1, 1);
    const auto max_depth = args.get_or<std::uint64_t>(2, 2);
    if (min_sup == 0) {
        binding::raise(PyExc_ValueError, "min_sup must be greater than 0");
    }
    if (max_depth == 0) {
        binding::raise(PyExc_ValueError, "max_depth must be greater than 0");
    }
    // The criterion's name is checked last, so a call with both `min_sup=0` and an unknown
    // criterion reports `min_sup`.
    return RawLGDT(parse_criterion(criterion), min_sup, max_depth);
}

binding::Ref RawLGDT::fit(binding::RawArgs raw) {
    auto args = binding::parse(fit_signature, raw);
    // Held from before the conversion until the return. The interpreter lock is released during
    // the search, so other Python threads can reach this object then, and the flag is what guards
    // its members.
    binding::ExclusiveBorrow busy(borrow_);
    const auto x = args.get<data::Features>(0);
    const auto y = args.get<data::Labels>(1);

    ::quorra::cover::Cover cover = data::cover(x, &y);
    if (cover.count() == 0) {
        binding::raise(PyExc_ValueError, "X has no rows");
    }
    const platform::Stopwatch clock;

    // Declared outside the block so that the tree outlives the search it is taken from.
    std::optional<::quorra::tree::Tree> tree;
    {
        // Must be declared before the search: locals are destroyed in reverse order, and the
        // search is given a pointer to this watch as its stop check.
        binding::SignalWatch signals;
        auto search = build_search({criterion_, min_sup_, max_depth_});
        search.set_stop_check(&signals);
        // No Python exception may be raised inside the lambda, as the interpreter lock is not held
        // there. A failure comes back as a value and is turned into an exception below.
        const auto fitted = binding::allow_threads([&] { return search.fit(cover); });
        // Comes before the look at `fitted`, so that an interrupted pass surfaces as the signal's
        // own exception and not as "LGDT failed" or as a finished tree.
        signals.raise_if_stopped();
        if (!fitted) {
            binding::raise(PyExc_RuntimeError, "LGDT failed: " + fitted.error().message());
        }
        tree = search.tree();
    }
    const double duration = clock.elapsed_seconds();

    ::quorra::algorithms::optimal::dl85::SearchStatistics record;
    // The error has to be read before the move below takes the tree away. Fields not assigned here
    // keep the values a new record starts with.
    record.error = tree->root_error();
    record.duration = duration;
    record.n_features = cover.n_attributes();
    record.n_samples = cover.n_rows();
    // Both members are assigned after the steps that raise, so the tree and its statistics come
    // from the same fit.
    tree_ = std::move(tree);
    statistics_ = record;
    return binding::Ref::borrow(Py_None);
}

// The reference points into `tree_`, which the next fit replaces, so a caller uses it only while
// holding its shared borrow.
const ::quorra::tree::Tree& RawLGDT::fitted_tree() const {
    if (!tree_.has_value()) {
        output::raise_not_fitted();
    }
    return *tree_;
}

binding::Ref RawLGDT::tree_arrays() {
    binding::SharedBorrow reading(borrow_);
    return output::tree_arrays(fitted_tree());
}

binding::Ref RawLGDT::statistics() {
    binding::SharedBorrow reading(borrow_);
    // Called for its check alone: `statistics_` exists from construction on, and without this line
    // an unfitted object would answer with an initial record.
    fitted_tree();
    return output::statistics(statistics_);
}

binding::Ref RawLGDT::error() {
    binding::SharedBorrow reading(borrow_);
    // Comes from the same root_error that fit copies into the statistics, so the two figures
    // agree.
    return binding::to_python(fitted_tree().root_error());
}

namespace {

binding::Class<RawLGDT> raw_lgdt_class{
    "vellic._native.quorra.RawLGDT",
    "RawLGDT(criterion=\"error\", min_sup=1, max_depth=2)\n"
    "--\n"
    "\n"
    "The LGDT search, as `vellic.LGDTClassifier` drives it.",
    binding::constructor<&RawLGDT::create>,
    {binding::method<&RawLGDT::fit>("fit",
                                    "fit($self, x, y)\n"
                                    "--\n"
                                    "\n"
                                    "Builds the tree. `y` holds labels encoded as `0..k-1`."),
     binding::method_noargs<&RawLGDT::tree_arrays>("tree_arrays", output::tree_arrays_doc)},
    {binding::attribute<&RawLGDT::statistics>("statistics",
                                              "Only the error, duration and sizes: LGDT keeps no search counters."),
     binding::attribute<&RawLGDT::error>("error", "")}};

// Objects at namespace scope are initialised in the order of their definitions within a source
// file, so this one must stay below the class object it takes.
const ClassRegistration registration{ClassSlot::raw_lgdt, raw_lgdt_class};

}  // namespace

}  // namespace native::quorra::lgdt
