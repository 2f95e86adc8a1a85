import { describe, expect, it } from 'vitest'
import { contrastRatio } from '../core/colorContrast'
import { blockColors, NO_PROJECT_COLOR } from './blockColors'

describe('block colours', () => {
  it.each([
    ['#10b981', false], ['#10b981', true], ['#8b5cf6', false], ['#f59e0b', true], ['#ffffff', true], ['#000000', true],
    [NO_PROJECT_COLOR, false], ['', true], ['not a colour', false],
  ])('%s (planned %s) reads at AA in both themes', (color, planned) => {
    for (const dark of [false, true]) {
      const c = blockColors(color, planned, dark)
      expect(contrastRatio(c.color, c.backgroundColor)).toBeGreaterThanOrEqual(4.5)
    }
  })

  it('keeps a colour that already reads well', () => {
    expect(blockColors('#1e3a8a', false, false)).toMatchObject({ backgroundColor: '#1e3a8a', color: '#ffffff' })
    expect(blockColors('', false, false).backgroundColor).toBe(NO_PROJECT_COLOR)
  })
})
