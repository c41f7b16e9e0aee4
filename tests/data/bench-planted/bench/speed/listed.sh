#!/bin/sh
# Listed.
