#include "bench/Figures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {
namespace {

struct Figure {
    std::string work;
    std::string unit;
    double value;
    Target target;
};

std::vector<Figure> figures;

const char* wordingOf(Target::Kind kind) {
    if (kind == Target::Kind::Exactly) return "exactly";
    return kind == Target::Kind::AtMost ? "at most" : "under";
}

void print(const Figure& figure) {
    const int decimals = figure.value == std::floor(figure.value) ? 0 : 2;
    std::printf("%10.*f ", decimals, figure.value);
    if (figure.target.kind == Target::Kind::None) {
        std::puts(figure.unit.c_str());
        return;
    }
    std::printf("%-46s %-7s %-5g %s\n", figure.unit.c_str(), wordingOf(figure.target.kind),
                figure.target.limit, figure.target.isMetBy(figure.value) ? "met" : "MISSED");
}

}  // namespace

bool Target::isMetBy(double value) const {
    switch (kind) {
        case Kind::None: return true;
        case Kind::Exactly: return value == limit;
        case Kind::AtMost: return value <= limit;
        case Kind::Under: return value < limit;
    }
    return false;
}

void record(const std::string& work, const std::string& unit, double value, Target target) {
    figures.push_back({work, unit, value, target});
}

bool printFigures() {
    std::string heading;
    int missed = 0;
    for (const Figure& figure : figures) {
        if (figure.work != heading) std::printf("\n%s\n", figure.work.c_str());
        heading = figure.work;
        print(figure);
        if (!figure.target.isMetBy(figure.value)) ++missed;
    }
    std::printf("\n%zu figures, %d missed\n", figures.size(), missed);
    return !figures.empty() && missed == 0;
}

void insist(bool holds, const char* expectation) {
    if (holds) return;
    std::fprintf(stderr, "Expected %s\n", expectation);
    std::exit(EXIT_FAILURE);
}

}  // namespace bench
