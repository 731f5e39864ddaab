// Finds the control functions of the slot-level test driver in the process.
#pragma once

#include <dlfcn.h>

#include <stdexcept>

#include "slot_driver_control.h"
#include "tests/common/test_driver_module.h"

// Collects the slot driver's test controls into one table of typed function pointers, looked up by
// symbol name at run time. LoadSlotDriverControl opens the module, resolves each entry and returns
// the table by value. A missing module or required entry throws, so a caller that gets a table can
// use its required entries without checking them; only setProgramBlock has to be tested for null
// first.
struct SlotDriverControl {
    SlotDriverAttachBusFn attachBus;
    SlotDriverScriptResetsFn scriptResets;
    SlotDriverFailBlockFn failBlock;
    SlotDriverFlipBlockBitsFn flipBlockBits;
    SlotDriverFlipByteBitsFn flipByteBits;
    SlotDriverSetPortSetupFn setPortSetup;
    SlotDriverRefuseOverdriveFn refuseOverdrive;
    SlotDriverCallCountFn callCount;
    SlotDriverSetProgramBlockFn setProgramBlock;  // null unless the variant exports RavoProgramBlock
};

// Opens the test's driver module, the same object that ravoapi loads for
// port type 5.
inline SlotDriverControl LoadSlotDriverControl() {
    void *module = testcommon::OpenTestDriverModule();
    if (module == nullptr) throw std::runtime_error(dlerror());
    // Turns a failed lookup into an exception whose text is the missing symbol's name.
    auto find = [module](const char *name) {
        void *entry = dlsym(module, name);
        if (entry == nullptr) throw std::runtime_error(name);
        return entry;
    };
    SlotDriverControl control{};
    control.attachBus = reinterpret_cast<SlotDriverAttachBusFn>(find("SlotDriverAttachBus"));
    control.scriptResets = reinterpret_cast<SlotDriverScriptResetsFn>(find("SlotDriverScriptResets"));
    control.failBlock = reinterpret_cast<SlotDriverFailBlockFn>(find("SlotDriverFailBlock"));
    control.flipBlockBits = reinterpret_cast<SlotDriverFlipBlockBitsFn>(find("SlotDriverFlipBlockBits"));
    control.flipByteBits = reinterpret_cast<SlotDriverFlipByteBitsFn>(find("SlotDriverFlipByteBits"));
    control.setPortSetup = reinterpret_cast<SlotDriverSetPortSetupFn>(find("SlotDriverSetPortSetup"));
    control.refuseOverdrive = reinterpret_cast<SlotDriverRefuseOverdriveFn>(find("SlotDriverRefuseOverdrive"));
    control.callCount = reinterpret_cast<SlotDriverCallCountFn>(find("SlotDriverCallCount"));
    // Goes straight to dlsym instead of find, so a variant without this export gives a null
    // pointer here and the load still succeeds.
    control.setProgramBlock =
        reinterpret_cast<SlotDriverSetProgramBlockFn>(dlsym(module, "SlotDriverSetProgramBlock"));
    return control;
}
