// The part every device shares: its number, the reset and ROM commands
// (read, select, overdrive select, select all, search, conditional search),
// the injected faults and the slot-by-slot engine that turns the host's bits
// into bytes and the device's answer bytes into read slots. A memory model
// derives from it and takes over once the device is selected.
#pragma once

#include "sim/device_spec.h"
#include "sim/families.h"

namespace trelsim {

// ROM commands the bus's shortcut (sim/rom_shortcut.h) answers itself.
constexpr uint8_t kMatchRomCommand = 0x55;
constexpr uint8_t kSearchRomCommand = 0xF0;

class RomDevice : public ModelDevice {
  public:
    RomDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family);

    const Rom &rom() const override { return spec_.rom; }
    void attachClock(const BusClock &clock) override { clock_ = &clock; }
    bool onReset(Speed speed) override;
    int onSlot(int hostBit, Speed speed) override;
    void onProgramPulse(uint64_t durationNs) override;
    void onStrongPullup(bool on) override;
    bool inAlarm() const override { return spec_.alarm; }
    // Out of the ROM layer's transfers (or gone) and counting no slots.
    bool idleUntilReset() const override;
    // Reset at that speed, waiting for the command's first bit, counting no slots.
    bool awaitsRomCommand(Speed busSpeed) const override;

    DeviceSpec snapshot() const override { return spec_; }
    DeviceFaults &faults() override { return faults_; }
    void setAlarm(bool alarm) override { spec_.alarm = alarm; }

  protected:
    // Memory layer. beginMemoryCommand runs when the device has been selected
    // (the next byte is a memory command); bytes the host writes then arrive
    // in memoryByteReceived until the layer calls sendBytes or beSilent.
    virtual void beginMemoryCommand() {}
    virtual void memoryByteReceived(uint8_t byte);
    // The next byte to drive while sending; asked for when its first slot comes.
    virtual uint8_t nextMemoryByte() { return 0xFF; }
    virtual void memoryProgramPulse(uint64_t durationNs) { (void)durationNs; }

    // Every reset, slot and change of the strong pull-up reaches this first,
    // whatever the device is doing and whether or not it is still on the bus.
    enum class LineEvent { Reset, Slot, PullupOn, PullupOff };
    virtual void lineEvent(LineEvent event) { (void)event; }
    // While true, the memory layer's read slots leave the line high (a busy
    // device) and its answer waits.
    virtual bool busy() const { return false; }

    // The bus clock, in nanoseconds.
    uint64_t now() const;

    void receiveBytes();
    void sendBytes();
    void beSilent();

    const FamilyInfo &family() const { return family_; }

    DeviceSpec spec_;  // number, memory, status, counters and alarm as they now are
    DeviceFaults faults_;

  private:
    enum class Layer { RomCommand, MatchRom, ReadRom, Search, Memory, Idle };
    enum class Io { Receive, Send, Silent };

    bool gone() const { return faults_.leaveAfterSlots == 0; }
    const BusClock *clock_ = nullptr;
    int answerSlot(int hostBit);
    int searchSlot(int hostBit);
    void setIo(Io io);
    void byteReceived(uint8_t byte);
    uint8_t byteToSend();
    void byteSent();
    void romCommand(uint8_t command);
    void startSearch();
    void select();
    void goIdle();

    FamilyInfo family_;
    Speed speed_ = Speed::Normal;
    Layer layer_ = Layer::Idle;
    Io io_ = Io::Silent;
    uint8_t shift_ = 0;
    int bit_ = 0;
    int romIndex_ = 0;        // byte of the number being matched or sent, bit during a search
    int searchPhase_ = 0;     // 0 bit, 1 complement, 2 direction
    bool romMatches_ = true;  // so far during a match
    bool overdriveMatch_ = false;
};

}  // namespace trelsim
