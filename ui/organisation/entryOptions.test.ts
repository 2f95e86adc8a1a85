import { describe, expect, it } from 'vitest'
import { newChoiceName } from './entryOptions'

describe('a typed name offered as a new project or tag', () => {
  const names = ['Acme', 'Garden works', 'Ünïcode']
  it.each([
    ['a new name, trimmed', '  Acme Labs ', 'Acme Labs'],
    ['a prefix of an existing name is still new', 'Acm', 'Acm'],
    ['an existing name', 'Acme', null],
    ['an existing name in other case and spaces', '  garden WORKS ', null],
    ['accented letters in other case', 'ünÏcode', null],
    ['blank', '   ', null],
  ])('%s', (_name, term, offered) => expect(newChoiceName(term, names)).toBe(offered))
})
