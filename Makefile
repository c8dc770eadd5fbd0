# make run   installs what is missing, builds, starts the viewer on a demo track file
# make test  installs what is missing, builds, runs every test
BUILD ?= build
JOBS  ?= $(shell nproc)
DEMO  := $(BUILD)/demo/demo.db

.PHONY: deps build run test demo clean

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
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
