/*
 * Simulates an active bus adapter chip on virtual nanosecond time, turning host characters into
 * bus slots, resets, pulses and timed answers. receive decodes a write at the chip's own rate and
 * passes the characters to take, which applies the calibration, buffer and pulse rules before
 * execute hands them to command or dataByte. Those handlers move busyUntilNs_ forward, and answer
 * queues the replies. The caller reports what the host has read through answersTaken, because
 * hostNs_ and receiveFreeNs_ set when the next write starts.
 */
#include "sim/active_adapter.h"

#include <algorithm>

#include "sim/echo.h"

namespace trelsim {

namespace {

using chip::BusSpeed;

int SpeedIndex(BusSpeed speed) { return static_cast<int>(speed); }

const char *SpeedName(BusSpeed speed) {
    switch (speed) {
    case BusSpeed::Standard: return "standard";
    case BusSpeed::Flexible: return "flexible";
    case BusSpeed::Overdrive: return "overdrive";
    }
    return "?";
}

std::string Hex(uint8_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    return std::string{kDigits[value >> 4], kDigits[value & 15]};
}

constexpr const char *kParameterNames[chip::kParameters] = {"-",    "PDSRC", "PPD",  "SPUD",
                                                            "W1LT", "DSO",   "LOAD", "RBR"};

uint64_t Nanoseconds(ActiveChip::Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

int RateCode(uint32_t rate) {
    for (std::size_t code = 0; code < 4; ++code)
        if (chip::kRates[code] == rate) return static_cast<int>(code);
    return 0;
}

}  // namespace

ActiveChip::ActiveChip(const ActiveOptions &options, Bus &bus, protocol::Stats &stats, SlotTracer &tracer,
                       TraceSink &sink)
    : options_(options), bus_(bus), stats_(stats), tracer_(tracer), sink_(sink) {
    // A null cause sets the starting state without counting or tracing a reset.
    masterReset(nullptr);
}

void ActiveChip::trace(const std::string &line) {
    if (sink_) sink_("chip: " + line);
}

void ActiveChip::powerOn() {
    masterReset("power on");
    // A master reset keeps answers the host has not read yet; power on discards them as well.
    unread_.clear();
}

// Ends a running pulse without an answer and drops a held byte and a pending rate change. The time
// marks stay, so virtual time does not run backwards.
void ActiveChip::masterReset(const char *cause) {
    if (cause != nullptr) {
        ++chipStats_.masterResets;
        trace(std::string("master reset (") + cause + "): Command Mode, " + std::to_string(options_.powerOnRate) +
              " baud, waiting for the timing byte");
    }
    // Has to come before infinitePulse_ is cleared, or the bus would keep the strong pull-up.
    if (infinitePulse_ && pulseIsPullup_) bus_.setStrongPullup(false);
    infinitePulse_ = false;
    held_.reset();
    calibrated_ = false;
    dataMode_ = false;
    pendingE3_ = false;
    accelerator_ = false;
    acceleratorError_ = false;
    armed_ = false;
    speed_ = BusSpeed::Standard;
    bus_.setSpeed(Speed::Normal);
    std::copy(chip::kDefaults.begin(), chip::kDefaults.end(), config_);
    config_[chip::kRbr] = RateCode(options_.powerOnRate);
    rate_ = options_.powerOnRate;
    pendingRate_.reset();
}

// Callers pass the moment a character starts, so one that begins before the switch keeps the old
// rate to its end.
void ActiveChip::applyPendingRate(uint64_t atNs) {
    if (!pendingRate_ || atNs < pendingRateAtNs_) return;
    rate_ = *pendingRate_;
    pendingRate_.reset();
}

std::vector<Echo> ActiveChip::receive(const uint8_t *chars, std::size_t count, uint32_t hostBaud,
                                      const std::vector<CharacterFaults> &faults) {
    const uint64_t hostBit = BitNs(hostBaud);
    // The write waits until the host has read the answers it took and the line is free. Characters
    // follow back to back: with a bit of 100,000 ns the third starts 2,000,000 ns after
    // writeStart.
    const uint64_t writeStart = std::max(hostNs_, receiveFreeNs_);
    LineWaveform line;
    for (std::size_t i = 0; i < count; ++i) line.add(LineFrame{writeStart + i * 10 * hostBit, hostBit, chars[i]});
    receiveFreeNs_ = writeStart + count * 10 * hostBit;
    outgoing_.clear();
    applyPendingRate(writeStart);

    // One character at a time, at the rate the chip has when it starts: a
    // rate write or a master reset changes how the rest reads.
    uint64_t cursor = writeStart;
    for (;;) {
        const std::optional<uint64_t> edge = NextStartEdge(line, cursor);
        if (!edge) break;
        applyPendingRate(*edge);
        const std::optional<ReceivedCharacter> received = ReceiveCharacter(line, cursor, BitNs(rate_));
        if (!received) break;
        cursor = received->endNs;
        // With unequal rates the decoded characters need not match the written ones in number, so
        // faults are looked up by the frame on the line.
        const int index = line.frameAt(received->startNs);
        if (BitNs(rate_) != hostBit) ++chipStats_.garbled;
        if (received->framingError) {
            masterReset("framing error with the line at space");
            continue;
        }
        const CharacterFaults none;
        const CharacterFaults &met =
            index >= 0 && static_cast<std::size_t>(index) < faults.size() ? faults[static_cast<std::size_t>(index)] : none;
        // The reset clears calibrated_, so this same character then serves as the timing byte,
        // unless a full buffer loses it.
        if (met.breakBefore) masterReset("break on the line");
        take(received->value, received->endNs, met);
    }

    // What the host's UART reads of the answers.
    std::vector<Echo> echoes;
    const bool sameRate = std::all_of(outgoing_.begin(), outgoing_.end(),
                                      [hostBit](const Outgoing &out) { return out.bitNs == hostBit; });
    // At equal rates the answers pass through as they are. Otherwise their waveform is decoded
    // again at the host's rate, which can change both the values and their number.
    if (sameRate) {
        for (const Outgoing &out : outgoing_) echoes.push_back(Echo{out.value, out.endNs - writeStart});
    } else {
        LineWaveform answers;
        for (const Outgoing &out : outgoing_) answers.add(LineFrame{out.endNs - 10 * out.bitNs, out.bitNs, out.value});
        for (const ReceivedCharacter &c : ReceiveAll(answers, hostBit)) {
            ++chipStats_.garbled;
            echoes.push_back(Echo{c.value, c.endNs - writeStart});
        }
    }
    for (const Echo &echo : echoes) unread_.push_back(writeStart + echo.lineOffsetNs);

    // Line time: the span from the write's start until the chip is done and
    // its answers are out, counted once where spans overlap.
    uint64_t workEnd = std::max(receiveFreeNs_, sendFreeNs_);
    if (!infinitePulse_) workEnd = std::max(workEnd, busyUntilNs_);
    // With time counted up to 500 and a write from 300 whose work ends at 900, this adds 400 and
    // not 600.
    const uint64_t from = std::max(writeStart, countedUntilNs_);
    if (workEnd > from) stats_.lineTimeNs += workEnd - from;
    countedUntilNs_ = std::max(countedUntilNs_, workEnd);
    return echoes;
}

// The limit is nine and a half bit times at the chip's present rate: with a bit of 100,000 ns, a
// line held low for 950,000 ns resets the chip. A shorter break merely occupies the line.
void ActiveChip::lineBreak(uint64_t heldNs) {
    const uint64_t start = std::max(hostNs_, receiveFreeNs_);
    receiveFreeNs_ = start + heldNs;
    // A low line where the stop bit should be: a framing error at space.
    if (heldNs >= 10 * BitNs(rate_) - BitNs(rate_) / 2) {
        masterReset("break");
        busyUntilNs_ = std::max(busyUntilNs_, receiveFreeNs_);
        lastStartNs_ = receiveFreeNs_;
    }
}

// Moves the host's clock to the last answer it read, so the next write cannot start earlier.
// waitedOut puts the host after the chip's sending and its known work as well.
void ActiveChip::answersTaken(std::size_t count, bool waitedOut) {
    for (std::size_t i = 0; i < count && !unread_.empty(); ++i) {
        hostNs_ = std::max(hostNs_, unread_.front());
        unread_.pop_front();
    }
    if (waitedOut) {
        hostNs_ = std::max({hostNs_, receiveFreeNs_, sendFreeNs_});
        if (!infinitePulse_) hostNs_ = std::max(hostNs_, busyUntilNs_);
    }
}

void ActiveChip::answersDropped() { unread_.clear(); }

// The receive buffer holds one byte while the chip carries out another.
void ActiveChip::take(uint8_t byte, uint64_t arrivalNs, const CharacterFaults &faults) {
    // lastStartNs_ is when the last accepted byte leaves the buffer. If a byte waits for work that
    // ends at 1,000, one arriving at 700 is lost, and one arriving at 1,000 fits.
    if (lastStartNs_ > arrivalNs) {
        ++chipStats_.overruns;
        trace("receive buffer full: 0x" + Hex(byte) + " lost");
        return;
    }
    // After a master reset the first byte only sets the timing: whatever its value, it is not
    // executed and gets no answer.
    if (!calibrated_) {
        calibrated_ = true;
        ++chipStats_.commands;
        lastStartNs_ = arrivalNs;
        busyUntilNs_ = std::max(busyUntilNs_, arrivalNs);
        trace("timing byte 0x" + Hex(byte) + (byte == 0xC1 ? "" : " (not the reset command C1)") + ": calibrated");
        return;
    }
    // During a pulse without a set end the chip looks only for F1, in Data Mode too. The first
    // other byte waits in held_ until endInfinitePulse runs it; further ones are lost.
    if (infinitePulse_) {
        if (byte == chip::kEndPulse) {
            endInfinitePulse(arrivalNs);
        } else if (held_) {
            ++chipStats_.overruns;
            trace("receive buffer full during a pulse: 0x" + Hex(byte) + " lost");
        } else {
            held_ = Held{byte, arrivalNs, faults};
        }
        return;
    }
    const uint64_t start = std::max(arrivalNs, busyUntilNs_);
    lastStartNs_ = start;
    execute(byte, start, faults);
}

void ActiveChip::execute(uint8_t byte, uint64_t startNs, const CharacterFaults &faults) {
    // slot, busReset and answer read the faults from current_, so it is set first; busyUntilNs_
    // becomes the base to which spend adds.
    current_ = faults;
    busyUntilNs_ = startNs;
    if (dataMode_) {
        dataByte(byte, startNs);
    } else {
        command(byte, startNs);
    }
}

void ActiveChip::command(uint8_t byte, uint64_t startNs) {
    ++chipStats_.commands;
    if (chip::IsConfiguration(byte)) return configuration(byte, startNs);
    if ((byte & 0x81) != 0x81) {
        trace("0x" + Hex(byte) + ": undefined command, ignored");
        return;
    }
    switch (chip::FunctionOf(byte)) {
    case chip::Function::SingleBit: return singleBit(byte, startNs);
    case chip::Function::Accelerator:
        if (chip::FlagBit(byte) != 0) break;
        setSpeed(chip::SpeedField(byte));
        accelerator_ = chip::ValueBit(byte) != 0;
        // Switching the accelerator on or off ends the error state of an earlier search.
        acceleratorError_ = false;
        trace(Hex(byte) + " search accelerator " + (accelerator_ ? "on" : "off") + " (" + SpeedName(speed_) + ")");
        return;
    case chip::Function::Reset:
        if (chip::FlagBit(byte) != 0) break;
        return busReset(byte, startNs);
    case chip::Function::Special:
        if (byte == chip::kEnterDataMode) {
            dataMode_ = true;
            pendingE3_ = false;
            trace("E1 Data Mode");
            return;
        }
        if (byte == chip::kEndPulse) {
            trace("F1 with no pulse running, ignored");
            return;
        }
        if (chip::IsPulse(byte)) return pulse(byte, startNs);
        break;
    }
    trace("0x" + Hex(byte) + ": undefined command, ignored");
}

void ActiveChip::configuration(uint8_t byte, uint64_t startNs) {
    const int parameter = chip::ParameterOf(byte), value = chip::ValueOf(byte);
    // Parameter 0 marks a read, and the value field then names the parameter: value 3 answers with
    // the code in config_[3], SPUD.
    if (parameter == 0) {
        if (value == 0) {
            trace(Hex(byte) + ": read of parameter 0, undefined, ignored");
            return;
        }
        answer(chip::ReadAnswer(config_[value]), startNs);
        trace(Hex(byte) + " read " + kParameterNames[value] + " = code " + std::to_string(config_[value]));
        return;
    }
    if (parameter == chip::kSpud && value == chip::kForbiddenSpudCode) {
        trace(Hex(byte) + ": forbidden strong pull-up code, ignored");
        return;
    }
    config_[parameter] = value;
    trace(Hex(byte) + " write " + kParameterNames[parameter] + " = code " + std::to_string(value));
    if (parameter != chip::kRbr) {
        answer(chip::WriteAnswer(byte), startNs);
        return;
    }
    const uint32_t rate = chip::kRates[static_cast<std::size_t>(value)];
    // For an echo at the old rate the order matters: answer first moves sendFreeNs_ to the echo's
    // end, and the new rate is due from then on.
    if (chip::kRateEchoAtOldRate) {
        answer(chip::WriteAnswer(byte), startNs);
        pendingRate_ = rate;
        pendingRateAtNs_ = std::max(startNs, sendFreeNs_);
    } else {
        rate_ = rate;
        answer(chip::WriteAnswer(byte), startNs);
    }
}

// Flexible speed runs on the bus as normal and differs in the duration slotNs gives. The speed
// stays for later data bytes, which carry no speed field.
void ActiveChip::setSpeed(int field) {
    speed_ = chip::kSpeedOfField[static_cast<std::size_t>(field)];
    bus_.setSpeed(speed_ == BusSpeed::Overdrive ? Speed::Overdrive : Speed::Normal);
}

void ActiveChip::spend(uint64_t ns) {
    busyUntilNs_ += ns;
    chipStats_.busNs[SpeedIndex(speed_)] += ns;
}

uint64_t ActiveChip::slotNs(int bit) const {
    switch (speed_) {
    case BusSpeed::Overdrive: return chip::kOverdriveSlotNs;
    case BusSpeed::Flexible:
        return bit ? chip::FlexibleW1ltNs(config_[chip::kW1lt]) + chip::FlexibleDsoNs(config_[chip::kDso]) + chip::kHigh1Ns
                   : chip::kLow0Ns + chip::FlexibleDsoNs(config_[chip::kDso]);
    default: return chip::kStandardSlotNs;
    }
}

int ActiveChip::slot(int bit) {
    spend(slotNs(bit));
    // A shorted line reads 0 and the slot does not reach the bus, though its time has been spent.
    if (current_.shorted) {
        tracer_.onSlot(bit, 0);
        return 0;
    }
    const int level = bus_.slot(bit);
    tracer_.onSlot(bit, level);
    return level;
}

void ActiveChip::busReset(uint8_t byte, uint64_t startNs) {
    (void)startNs;
    setSpeed(chip::SpeedField(byte));
    uint8_t result = chip::kResetShorted;
    if (!current_.shorted) {
        const bool presence = bus_.reset();
        ++stats_.resets;
        tracer_.onReset(presence, "reset command");
        result = !presence ? chip::kResetNoDevice : (bus_.anyInAlarm() ? chip::kResetAlarm : chip::kResetPresence);
    }
    spend(chip::kResetNs[SpeedIndex(speed_)]);
    const uint8_t value = static_cast<uint8_t>(chip::kResetAnswerBase |
                                               (options_.programmingVoltage ? chip::kResetVoltageFlag : 0) |
                                               ((options_.revision << chip::kResetRevisionShift) &
                                                chip::kResetRevisionMask) |
                                               result);
    static const char *const kResults[] = {"shorted", "presence", "alarming presence", "no presence"};
    trace(Hex(byte) + " reset (" + SpeedName(speed_) + "): " + Hex(value) + " " + kResults[result]);
    answer(value, busyUntilNs_);
}

void ActiveChip::singleBit(uint8_t byte, uint64_t startNs) {
    setSpeed(chip::SpeedField(byte));
    const int level = slot(chip::ValueBit(byte));
    answer(chip::SingleBitAnswer(byte, level), busyUntilNs_);
    // With the flag set, a pulse follows the slot and brings a second answer: after the set time
    // here, or from endInfinitePulse when F1 arrives.
    if (chip::FlagBit(byte) == 0) return;
    const int code = config_[chip::kSpud];
    trace(Hex(byte) + " single bit with strong pull-up (" + SpeedName(speed_) + ")");
    pulseCommand_ = byte;
    pulseIsPullup_ = true;
    if (code == chip::kInfiniteCode) {
        infinitePulse_ = true;
        pulseStartNs_ = busyUntilNs_;
        pulseStartReal_ = Clock::now();
        bus_.setStrongPullup(true);
        return;
    }
    (void)startNs;
    timedPullup(chip::kStrongPullupNs[static_cast<std::size_t>(code)]);
    answer(chip::PulseAnswer(byte), busyUntilNs_);
}

// The strong pull-up for a set time, which the chip waits out.
void ActiveChip::timedPullup(uint64_t ns) {
    bus_.setStrongPullup(true);
    // The bus clock has to advance while the pull-up is on, or the pull-up would last no bus time.
    bus_.clock().advance(ns);
    bus_.setStrongPullup(false);
    busyUntilNs_ += ns;
    stats_.pulseTimeNs += ns;
}

void ActiveChip::pulse(uint8_t byte, uint64_t startNs) {
    (void)startNs;
    const bool programming = chip::ValueBit(byte) != 0;
    // Follows the flag of the latest pulse command, so one without it disarms.
    armed_ = chip::FlagBit(byte) != 0;
    const int code = config_[programming ? chip::kPpd : chip::kSpud];
    trace(Hex(byte) + (programming ? " programming pulse" : " strong pull-up") +
          (code == chip::kInfiniteCode ? " until F1" : "") + (armed_ ? ", armed after every byte" : ""));
    pulseCommand_ = byte;
    pulseIsPullup_ = !programming;
    if (programming && !options_.programmingVoltage) trace("no programming voltage: the pulse carries none");
    if (code == chip::kInfiniteCode) {
        infinitePulse_ = true;
        pulseStartNs_ = busyUntilNs_;
        pulseStartReal_ = Clock::now();
        // An endless programming pulse reaches the bus when F1 ends it, because programPulse takes
        // the length.
        if (!programming) bus_.setStrongPullup(true);
        return;
    }
    const uint64_t ns = (programming ? chip::kProgramPulseNs : chip::kStrongPullupNs)[static_cast<std::size_t>(code)];
    if (!programming) {
        timedPullup(ns);
    } else {
        if (options_.programmingVoltage) {
            bus_.programPulse(ns);
            tracer_.onProgramPulse();
        }
        bus_.clock().advance(ns);
        busyUntilNs_ += ns;
        stats_.pulseTimeNs += ns;
    }
    answer(chip::PulseAnswer(byte), busyUntilNs_);
}

void ActiveChip::endInfinitePulse(uint64_t atNs) {
    // The pulse lasts the longer of the virtual time up to F1 and the real time that passed. The
    // bus clock gets only the excess over real time: 5 ms virtual against 2 ms real adds 3 ms, the
    // reverse adds nothing.
    const uint64_t virtualNs = atNs > pulseStartNs_ ? atNs - pulseStartNs_ : 0;
    const uint64_t realNs = Nanoseconds(Clock::now() - pulseStartReal_);
    const uint64_t ns = std::max(virtualNs, realNs);
    if (virtualNs > realNs) bus_.clock().advance(virtualNs - realNs);
    if (pulseIsPullup_) {
        bus_.setStrongPullup(false);
    } else if (options_.programmingVoltage) {
        bus_.programPulse(ns);
        tracer_.onProgramPulse();
    }
    infinitePulse_ = false;
    busyUntilNs_ = pulseStartNs_ + ns;
    stats_.pulseTimeNs += ns;
    trace("F1 ends the pulse after " + std::to_string(ns / 1000) + " us");
    // current_ may still hold the faults of the byte that began the pulse, which must not hit this
    // answer.
    current_ = CharacterFaults{};
    answer(chip::PulseAnswer(pulseCommand_), busyUntilNs_);
    if (!held_) return;
    // Copied and cleared before it runs, because the byte may start another endless pulse that
    // needs the place free.
    const Held held = *held_;
    held_.reset();
    const uint64_t start = std::max(held.arrivalNs, busyUntilNs_);
    lastStartNs_ = start;
    execute(held.value, start, held.faults);
}

void ActiveChip::dataByte(uint8_t byte, uint64_t startNs) {
    // E3 is an escape: E3 E3 puts one E3 on the bus as data, while E3 and another byte return to
    // Command Mode and run that byte as a command. A lone E3 waits for the next byte, even across
    // writes.
    if (pendingE3_) {
        pendingE3_ = false;
        if (byte != chip::kEnterCommandMode) {
            dataMode_ = false;
            trace("E3 Command Mode");
            command(byte, startNs);
            return;
        }
    } else if (byte == chip::kEnterCommandMode) {
        pendingE3_ = true;
        return;
    }
    ++chipStats_.dataBytes;
    const uint8_t read = accelerator_ ? searchByte(byte, startNs) : busByte(byte, startNs);
    answer(read, busyUntilNs_);
    if (!armed_) return;
    const int code = config_[chip::kSpud];
    const uint64_t ns = code == chip::kInfiniteCode ? 0 : chip::kStrongPullupNs[static_cast<std::size_t>(code)];
    if (code == chip::kInfiniteCode) trace("armed strong pull-up of infinite duration in Data Mode: none given");
    timedPullup(ns);
}

uint8_t ActiveChip::busByte(uint8_t value, uint64_t startNs) {
    (void)startNs;
    uint8_t read = 0;
    for (int bit = 0; bit < 8; ++bit) read = static_cast<uint8_t>(read | (slot((value >> bit) & 1) << bit));
    return read;
}

// Four address bits per byte: two read slots and the write slot the chip
// chooses, the host's direction only where the devices disagree.
uint8_t ActiveChip::searchByte(uint8_t value, uint64_t startNs) {
    (void)startNs;
    uint8_t out = 0;
    for (int j = 0; j < 4; ++j) {
        // Pair j uses bits 2j+1 and 2j: the host's direction comes in on the upper one, where the
        // answer has the direction taken, with the discrepancy mark below. In the first pair, two
        // 0 reads with direction 1 give 3, reads of 1 and 0 give 2, and reads of 0 and 1 give 0.
        const int wanted = (value >> (2 * j + 1)) & 1;
        const int b0 = slot(1), b1 = slot(1);
        int taken = b0, discrepancy = 0;
        if (acceleratorError_ || (b0 && b1)) {
            // Two 1s mean that no device answered. The error stays for the rest of the search, so
            // later pairs come back as 11 while their slots still run.
            acceleratorError_ = true;
            taken = 1;
            discrepancy = 1;
        } else if (!b0 && !b1) {
            taken = wanted;
            discrepancy = 1;
        }
        slot(taken);
        out = static_cast<uint8_t>(out | (taken << (2 * j + 1)) | (discrepancy << (2 * j)));
    }
    return out;
}

void ActiveChip::answer(uint8_t value, uint64_t readyNs) {
    // The faults act on the finished answer, so the bus work has been done already. A dropped
    // answer takes no sending time.
    if (current_.flip != 0) {
        trace("fault: answer 0x" + Hex(value) + " flipped to 0x" + Hex(static_cast<uint8_t>(value ^ current_.flip)));
        value = static_cast<uint8_t>(value ^ current_.flip);
    }
    if (current_.drop) {
        trace("fault: answer 0x" + Hex(value) + " dropped");
        return;
    }
    // Answers go out one after another. The rate is settled at the answer's start, so one that
    // begins after a pending switch uses the new bit time.
    const uint64_t start = std::max(readyNs, sendFreeNs_);
    applyPendingRate(start);
    const uint64_t bit = BitNs(rate_);
    sendFreeNs_ = start + 10 * bit;
    outgoing_.push_back(Outgoing{value, sendFreeNs_, bit});
    ++chipStats_.answers;
}

}  // namespace trelsim
