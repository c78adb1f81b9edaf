# The two commands of README.md. Each does its own set-up first.
.PHONY: play test

play:
	scripts/setup.sh
	scripts/build.sh release
	build/release/glimmerhavn $(ARGS)

test:
	scripts/setup.sh
	scripts/test.sh
