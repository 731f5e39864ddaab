// Fuzz target: the input is the text of a bus description. What the reader
// takes must build its devices, and must come back alike when written out
// and read again; what it refuses must be refused with a DescriptionError.
#include <cstdint>
#include <string>

#include "guarded.h"
#include "sim/bus_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    trelsim::BusDescription description;
    try {
        description = trelsim::ParseBusDescription(text, "fuzz.json");
    } catch (const trelsim::DescriptionError &) {
        return 0;
    }
    for (const auto &device : description.devices) {
        const auto model = trelsim::MakeDevice(device.deviceSpec);
        (void)model->snapshot();
    }
    trelsim::BusDescription again;
    try {
        again = trelsim::ParseBusDescription(trelsim::FormatBusDescription(description), "saved.json");
    } catch (const trelsim::DescriptionError &error) {
        fuzz::Broken(error.what());
    }
    if (!trelsim::DescribeTheSameBus(description, again)) fuzz::Broken("the description changed when saved");
    return 0;
}
