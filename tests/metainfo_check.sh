#!/usr/bin/env bash
# Checks an AppStream metainfo file as software centres read it: appstreamcli validate --pedantic
# (offline), then what the validator lets pass but a centre's listing needs: the developer's
# name, a description in every release, the controls, every OARS 1.1 attribute stated, the
# branding colours for light and dark, and with --screenshots N at least N screenshots, each
# with a caption and an https image.
# Usage: tests/metainfo_check.sh FILE [--screenshots N]
set -euo pipefail
file=$1
screenshots=0
if [[ ${2:-} == --screenshots ]]; then
    screenshots=$3
fi
failures=0
fail() {
    echo "FAIL: $file: $*"
    failures=$((failures + 1))
}
count() { xmllint --xpath "count($1)" "$file"; }

appstreamcli validate --no-net --pedantic "$file" || fail "appstreamcli validate --pedantic fails"

(($(count '/component/developer_name[normalize-space()]') == 1)) || fail "no developer_name"
(($(count '/component/developer/name[normalize-space()]') == 1)) || fail "no developer with a name"
releases=$(count '/component/releases/release')
((releases > 0)) || fail "no release"
(($(count '/component/releases/release[description/p[normalize-space()]]') == releases)) ||
    fail "a release without a description"
for control in keyboard gamepad; do
    (($(count "/component/*[self::supports or self::recommends]/control[.='$control']") == 1)) ||
        fail "the $control is not named once among supports and recommends"
done
# OARS 1.1: every attribute said, none left to a default.
for id in violence-cartoon violence-fantasy violence-realistic violence-bloodshed violence-sexual \
    violence-desecration violence-slavery violence-worship drugs-alcohol drugs-narcotics \
    drugs-tobacco sex-nudity sex-themes sex-homosexuality sex-prostitution sex-adultery \
    sex-appearance language-profanity language-humor language-discrimination social-chat \
    social-info social-audio social-location social-contacts money-purchasing money-gambling; do
    (($(count "/component/content_rating[@type='oars-1.1']/content_attribute[@id='$id']") == 1)) ||
        fail "the content rating does not state $id"
done
for scheme in light dark; do
    (($(count "/component/branding/color[@type='primary'][@scheme_preference='$scheme']") == 1)) ||
        fail "no primary branding colour for $scheme"
done
shown=$(count '/component/screenshots/screenshot[caption[normalize-space()]][image[starts-with(., "https://")]]')
((shown >= screenshots)) || fail "$shown screenshots with a caption and an https image, not $screenshots"
(($(count '/component/screenshots/screenshot') == shown)) || fail "a screenshot without caption or image"

if ((failures)); then
    exit 1
fi
echo "$file: complete for software centres ($shown screenshots)"
