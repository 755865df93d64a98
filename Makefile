# Shortcuts for the scripts the README names.
.PHONY: run test bench sanitize tsan clean
run:
	./scripts/run.sh
test:
	./scripts/test.sh
bench:
	./scripts/bench.sh
# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	./scripts/test.sh build-asan -DLUMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The library's tests and the job pipeline's under ThreadSanitizer.
tsan:
	./scripts/tsan.sh build-tsan
clean:
	rm -rf build build-asan build-tsan
