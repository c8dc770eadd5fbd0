# make run   installs what is missing, builds, starts the viewer on a demo track file
# make test  installs what is missing, builds, runs every test: the suite, the
#            suite again under ASan+UBSan (build-sanitize), the fuzzer for a minute
# make fuzz  runs the fuzzer for FUZZ_SECONDS seconds (default 600; 0: until stopped)
BUILD ?= build
JOBS  ?= $(shell nproc)
# Named by the day, so the first screen always shows a track on today.
DEMO  := $(BUILD)/demo/demo-$(shell date -u +%F).db

.PHONY: deps build run test fuzz demo clean

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(DEMO):
	mkdir -p $(dir $@)
	$(BUILD)/bin/drovanta-tracks demo $@

demo: build $(DEMO)

run: demo
	QTWEBENGINE_DISABLE_SANDBOX=$(if $(filter 0,$(shell id -u)),1,0) $(BUILD)/bin/drovanta-viewer $(DEMO)

test: build
	BUILD=$(BUILD) JOBS=$(JOBS) FUZZ_SECONDS=$(or $(FUZZ_SECONDS),60) scripts/test-all

fuzz: deps
	BUILD=$(BUILD) JOBS=$(JOBS) FUZZ_SECONDS=$(or $(FUZZ_SECONDS),600) scripts/test-all fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz
