import { describe, expect, it } from 'vitest'
import { blankClientForm, blankProjectForm, blankTagForm } from './forms'
import { CLIENT_PALETTE, PROJECT_PALETTE, nextColour } from './palette'

const P = PROJECT_PALETTE
const everyOnce = [...P]

describe('nextColour', () => {
  it.each([
    ['none yet: the first', [], P[0]],
    ['used ones are passed over, in any case', [P[0].toUpperCase(), P[2]], P[1]],
    ['a gap in a full round is filled first', everyOnce.filter((c) => c !== P[4]), P[4]],
    ['every one once: round two starts over', everyOnce, P[0]],
    ['twice used waits for the rest', [...everyOnce, P[0], P[1]], P[2]],
    ['colours off the palette count for nothing', ['#123456', 'red', ''], P[0]],
  ])('%s', (_, existing, expected) => {
    expect(nextColour(existing)).toBe(expected)
  })

  it('follows the palette it is given', () => {
    expect(nextColour([CLIENT_PALETTE[0]], CLIENT_PALETTE)).toBe(CLIENT_PALETTE[1])
  })
})

describe('new-item forms', () => {
  it('take the colour their siblings use least, clients from their own palette', () => {
    const siblings = [{ color: P[0] }, { color: P[1] }]
    expect(blankProjectForm(siblings).color).toBe(P[2])
    expect(blankTagForm(siblings).color).toBe(P[2])
    expect(blankClientForm([{ color: CLIENT_PALETTE[0] }]).color).toBe(CLIENT_PALETTE[1])
  })
})
